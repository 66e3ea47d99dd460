// The compiled-in pictures live in a static library; Qt needs them
// registered by hand there.
#include <QtGlobal>

void quorvelInitResources()
{
    Q_INIT_RESOURCE(resources);
}
