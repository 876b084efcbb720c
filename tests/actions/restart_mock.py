# The systemd mock of the Service check tests, with units for the restart
# tests and stop/start jobs that change their states: "stuck.service" stays
# deactivating, "denied.service" refuses both, as systemd does for a caller
# without the right to manage units.
# Usage: restart_mock.py <bus address>          (sets the mock up)
#        restart_mock.py <bus address> calls    (prints the jobs asked for)
import os
import runpy
import sys

import dbus

BUS = 'org.freedesktop.systemd1'
MAIN = '/org/freedesktop/systemd1'
MANAGER = 'org.freedesktop.systemd1.Manager'
UNIT = 'org.freedesktop.systemd1.Unit'
MOCK = 'org.freedesktop.DBus.Mock'

if len(sys.argv) > 2 and sys.argv[2] == 'calls':
    bus = dbus.bus.BusConnection(sys.argv[1])
    mock = dbus.Interface(bus.get_object(BUS, MAIN), MOCK)
    for _, method, args in mock.GetCalls():
        if method in ('StopUnit', 'StartUnit'):
            print(method, ' '.join(str(a) for a in args))
    sys.exit(0)

runpy.run_path(os.path.join(os.path.dirname(__file__), '..', 'checks', 'systemd_mock.py'),
               run_name='__main__')
bus = dbus.bus.BusConnection(sys.argv[1])
manager = dbus.Interface(bus.get_object(BUS, MAIN), MOCK)
for name, description in [('stuck.service', 'Stuck Worker'), ('denied.service', 'Guarded')]:
    manager.AddMockUnit(name)
    unit = dbus.Interface(bus.get_object(BUS, '/org/freedesktop/systemd1/unit/' +
                                         name.replace('.', '_')), MOCK)
    unit.AddProperties(UNIT, {'Description': description, 'FreezerState': 'running'})
    unit.UpdateProperties(UNIT, {'ActiveState': 'active'})

JOB = '''
if args[0] not in self.units:
    raise dbus.exceptions.DBusException('Unit not loaded.',
                                        name='org.freedesktop.systemd1.NoSuchUnit')
if args[0] == 'denied.service':
    raise dbus.exceptions.DBusException('Access denied',
                                        name='org.freedesktop.DBus.Error.AccessDenied')
objects[self.units[args[0]]].UpdateProperties('org.freedesktop.systemd1.Unit',
                                              {'ActiveState': %s})
ret = dbus.ObjectPath('/org/freedesktop/systemd1/job/1')
'''
manager.AddMethod(MANAGER, 'StopUnit', 'ss', 'o',
                  JOB % "'deactivating' if args[0] == 'stuck.service' else 'inactive'")
manager.AddMethod(MANAGER, 'StartUnit', 'ss', 'o', JOB % "'active'")
