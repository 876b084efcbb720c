// The INI profile layer lives in ini/, below platform/ and config/; this
// header stays for code that still names the old place.
#pragma once

#include "ini/ini_disk.h"
