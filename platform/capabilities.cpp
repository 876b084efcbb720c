/*
 * Clears the ambient capability set with one prctl call.
 */
#include "platform/capabilities.h"

#include <sys/prctl.h>

namespace wdl {

int ClearAmbientCapabilities() {
    return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
}

} // namespace wdl
