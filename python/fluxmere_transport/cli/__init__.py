"""The command line ``fluxmere-transport`` (also ``python -m fluxmere_transport``), one
job per module:

- :mod:`.command`: the arguments, their checks, and the run they wire (``main``);
- :mod:`.parse_potentials`: the ``--potential`` options and their values;
- :mod:`.units`: the units of the inputs and of the outputs (``--units``);
- :mod:`.in_units`: the coefficients converted to those output units;
- :mod:`.series_view`: what the outputs read off a series or a sweep;
- :mod:`.report`: the table, the JSON and the CSV;
- :mod:`.plot`: the convergence and temperature plots (also :func:`~.plot.plot_series`
  and :func:`~.plot.plot_temperature_sweep` for Python);
- :mod:`.outputs`: the output files, written all or nothing;
- :mod:`.streams`: the standard streams;
- :mod:`.interrupts`: the stop signals;
- :mod:`.progress`: the progress bars.

Only what ``--help`` needs is imported with it.
"""

from .command import main

__all__ = ["main"]
