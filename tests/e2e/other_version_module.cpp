// A network module left behind by another version of the program: the loader must refuse it
// before calling its entry.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT const char *velor_module_version()
{
    return "0.0-other";
}

extern "C" Q_DECL_EXPORT void *velor_net_new_tcp_socket()
{
    qFatal("the entry of a module of another version was called");
    return nullptr;
}
