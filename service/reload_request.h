// A reload of the item tree asked for from outside (SIGHUP, as
// `systemctl reload wdlsrvc` sends it). The stop control's thread sets the
// flag; the dispatcher takes it at its next tick and reloads exactly as for a
// changed modification stamp, so a tree edited by hand is picked up without
// a restart and without the console.
#pragma once

namespace wdl {

void RequestTreeReload();
// True once per request: the flag is cleared as it is read.
bool TakeTreeReloadRequest();

} // namespace wdl
