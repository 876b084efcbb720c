# logind on a private bus for the reboot tests: dbusmock's logind template
# with the two calls the reboot makes. SetWallMessage refuses, as logind does
# for a caller without CAP_SYS_ADMIN, when WALL_REFUSED is set.
# Usage: logind_mock.py <bus address>             (sets the mock up)
#        logind_mock.py <bus address> calls       (prints the calls made)
import os
import sys
import time

import dbus

BUS = 'org.freedesktop.login1'
MAIN = '/org/freedesktop/login1'
MANAGER = 'org.freedesktop.login1.Manager'
MOCK = 'org.freedesktop.DBus.Mock'

bus = dbus.bus.BusConnection(sys.argv[1])
for _ in range(200):
    if bus.name_has_owner(BUS):
        break
    time.sleep(0.05)
else:
    sys.exit('the logind mock did not appear on the bus')
mock = dbus.Interface(bus.get_object(BUS, MAIN), MOCK)

if len(sys.argv) > 2 and sys.argv[2] == 'calls':
    for _, method, args in mock.GetCalls():
        if method in ('ScheduleShutdown', 'SetWallMessage'):
            print(method, '|'.join(str(a) for a in args))
    sys.exit(0)

mock.AddMethod(MANAGER, 'ScheduleShutdown', 'st', '', '')
mock.AddMethod(MANAGER, 'SetWallMessage', 'sb', '', '''
raise dbus.exceptions.DBusException('Permission denied',
                                    name='org.freedesktop.DBus.Error.AccessDenied')
''' if os.environ.get('WALL_REFUSED') else '')
