# Fills the dbusmock systemd template on a private bus with the units of the
# Service check tests: one per unit state, a unit with a description to be
# found by it, and installed unit files that are not loaded.
# Usage: systemd_mock.py <bus address>
import sys
import time

import dbus

BUS = 'org.freedesktop.systemd1'
MAIN = '/org/freedesktop/systemd1'
MANAGER = 'org.freedesktop.systemd1.Manager'
UNIT = 'org.freedesktop.systemd1.Unit'
MOCK = 'org.freedesktop.DBus.Mock'

# name, description, ActiveState, FreezerState
UNITS = [
    ('running.service', 'Running Daemon', 'active', 'running'),
    ('reloading.service', '', 'reloading', 'running'),
    ('starting.service', '', 'activating', 'running'),
    ('stopping.service', '', 'deactivating', 'running'),
    ('stopped.service', '', 'inactive', 'running'),
    ('failed.service', '', 'failed', 'running'),
    ('freezing.service', '', 'active', 'freezing'),
    ('frozen.service', 'Frozen Worker', 'active', 'frozen'),
    ('thawing.service', '', 'active', 'thawing'),
    ('odd.service', '', 'maintenance', 'running'),
    ('timer-only.timer', 'Not a service', 'active', 'running'),
]
UNIT_FILES = [
    ('/usr/lib/systemd/system/installed-only.service', 'disabled'),
    ('/usr/lib/systemd/system/getty@.service', 'enabled'),
    ('/etc/systemd/system/running.service', 'enabled'),
]

bus = dbus.bus.BusConnection(sys.argv[1])
for _ in range(200):
    if bus.name_has_owner(BUS):
        break
    time.sleep(0.05)
else:
    sys.exit('the systemd mock did not appear on the bus')

manager = dbus.Interface(bus.get_object(BUS, MAIN), MOCK)
for name, description, active, freezer in UNITS:
    manager.AddMockUnit(name)
    path = '/org/freedesktop/systemd1/unit/' + name.replace('.', '_').replace('-', '_')
    unit = dbus.Interface(bus.get_object(BUS, path), MOCK)
    unit.AddProperties(UNIT, {'Description': description, 'FreezerState': freezer})
    unit.UpdateProperties(UNIT, {'ActiveState': active})

manager.AddMethod(MANAGER, 'GetUnit', 's', 'o', '''
if args[0] not in self.units:
    raise dbus.exceptions.DBusException('Unit not loaded.',
                                        name='org.freedesktop.systemd1.NoSuchUnit')
ret = dbus.ObjectPath(self.units[args[0]])
''')
manager.AddMethod(MANAGER, 'ListUnits', '', 'a(ssssssouso)', '''
ret = []
for name, path in sorted(self.units.items()):
    unit = objects[path]
    ret.append((name, unit.Get('org.freedesktop.systemd1.Unit', 'Description'), 'loaded',
                unit.Get('org.freedesktop.systemd1.Unit', 'ActiveState'), 'running', '',
                dbus.ObjectPath(path), dbus.UInt32(0), '', dbus.ObjectPath('/')))
''')
manager.AddMethod(MANAGER, 'ListUnitFiles', '', 'a(ss)', 'ret = ' + repr(UNIT_FILES))
print('ready', flush=True)
