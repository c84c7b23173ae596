// Linked into the extension modules only with FLUXMERE_STATIC_CXX_RUNTIME, which puts
// libstdc++ into them. That libstdc++ was built against glibc 2.36 and calls
// arc4random from std::random_device, which its standard exceptions pull in, so the
// module would need glibc 2.36 for a function it never calls. This definition, private
// to the module, answers that reference with getentropy (glibc 2.25), and the module
// runs with an older glibc. Nothing in the modules makes a std::random_device.

#include <cstdint>
#include <sys/random.h>

extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random(void)
{
    std::uint32_t value = 0;
    if (getentropy(&value, sizeof value) != 0) __builtin_trap();  // no entropy: no random number to give
    return value;
}
