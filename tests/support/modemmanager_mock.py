'''A ModemManager for RoamTrace's tests: a python-dbusmock template built with dbusmock's generic
object API, run on a private bus by tests/support/MockModemManager.h.

Parameters (JSON, -p), all optional:
  modems        the modems' numbers, [0] by default; [] for a ModemManager with no modem
  state         their MMModemState, 8 (registered) by default; 2 is locked
  capabilities  their Location capabilities, 7 by default (3GPP LAC-CI, GPS-RAW, GPS-NMEA);
                0 leaves the Location interface out, as ModemManager does without GNSS
  enabled, signals, rate
                the Location settings found before a client changes them (1, false, 30)
  unauthorized  Setup and SetGpsRefreshRate fail as polkit refuses them
  nmea          an NMEA log: once GPS-NMEA is enabled with signals, each of its epochs (the
                lines up to an RMC) becomes the Location in turn, one every 10 ms
  state_file    the settings, appended as "enabled=E signals=S rate=R" at the start and after
                each change; "fed" once the whole log has been given
'''

import dbus
from gi.repository import GLib

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.ModemManager1'
MAIN_OBJ = '/org/freedesktop/ModemManager1'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MODEM_IFACE = 'org.freedesktop.ModemManager1.Modem'
LOCATION_IFACE = 'org.freedesktop.ModemManager1.Modem.Location'
NMEA = 4

settings = {}


def note(line):
    if settings.get('state_file'):
        with open(settings['state_file'], 'a', encoding='ascii') as f:
            f.write(line + '\n')


def note_state(modem):
    props = modem.props[LOCATION_IFACE]
    note(f"enabled={int(props['Enabled'])} signals={str(bool(props['SignalsLocation'])).lower()} "
         f"rate={int(props['GpsRefreshRate'])}")


def epochs(path):
    out, epoch = [], []
    with open(path, encoding='ascii', errors='replace') as f:
        for line in f:
            line = line.strip()
            if not line.startswith('$'):
                continue
            epoch.append(line)
            if line.split(',')[0].endswith('RMC'):
                out.append('\r\n'.join(epoch))
                epoch = []
    if epoch:
        out.append('\r\n'.join(epoch))
    return out


def refuse():
    raise dbus.exceptions.DBusException(
        "PolicyKit authorization failed: not authorized for 'org.freedesktop.ModemManager1.Location'",
        name='org.freedesktop.ModemManager1.Error.Core.Unauthorized')


def feed(modem):
    props = modem.props[LOCATION_IFACE]
    if not settings['queue'] or not int(props['Enabled']) & NMEA or not bool(props['SignalsLocation']):
        settings['feeding'] = False
        if not settings['queue']:
            note('fed')
        return False
    text = settings['queue'].pop(0)
    # Set and told by hand: UpdateProperties cannot wrap a dictionary in a variant.
    location = dbus.Dictionary({dbus.UInt32(NMEA): dbus.String(text, variant_level=1)}, signature='uv')
    props['Location'] = location
    modem.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [
        LOCATION_IFACE,
        dbus.Dictionary({'Location': dbus.Dictionary(location, signature='uv', variant_level=1)}, signature='sv'),
        dbus.Array([], signature='s')])
    return True


def setup(modem, sources, signals):
    if settings['unauthorized']:
        refuse()
    if sources & ~settings['capabilities']:
        raise dbus.exceptions.DBusException('Cannot enable unsupported location sources',
                                            name='org.freedesktop.ModemManager1.Error.Core.Unsupported')
    modem.UpdateProperties(LOCATION_IFACE, {'Enabled': dbus.UInt32(sources),
                                            'SignalsLocation': dbus.Boolean(signals)})
    note_state(modem)
    if sources & NMEA and signals and not settings['feeding'] and settings['queue']:
        settings['feeding'] = True
        GLib.timeout_add(10, feed, modem)


def set_rate(modem, rate):
    if settings['unauthorized']:
        refuse()
    modem.UpdateProperties(LOCATION_IFACE, {'GpsRefreshRate': dbus.UInt32(rate)})
    note_state(modem)


def get_location(modem):
    return modem.props[LOCATION_IFACE]['Location']


def load(mock, parameters):
    settings.update({
        'state_file': parameters.get('state_file', ''),
        'capabilities': int(parameters.get('capabilities', 7)),
        'unauthorized': bool(parameters.get('unauthorized', False)),
        'queue': epochs(parameters['nmea']) if parameters.get('nmea') else [],
        'feeding': False,
    })
    for n in parameters.get('modems', [0]):
        path = f'/org/freedesktop/ModemManager1/Modem/{n}'
        mock.AddObject(path, MODEM_IFACE, {
            'State': dbus.Int32(parameters.get('state', 8)),
            'StateFailedReason': dbus.UInt32(parameters.get('failed_reason', 0)),
            'Manufacturer': 'QUALCOMM INCORPORATED',
            'Model': 'QUECTEL Mobile Broadband Module',
        }, [])
        modem = mockobject.get_object(path)
        if settings['capabilities']:
            modem.AddProperties(LOCATION_IFACE, {
                'Capabilities': dbus.UInt32(settings['capabilities']),
                'SupportedAssistanceData': dbus.UInt32(0),
                'Enabled': dbus.UInt32(parameters.get('enabled', 1)),
                'SignalsLocation': dbus.Boolean(parameters.get('signals', False)),
                'Location': dbus.Dictionary({}, signature='uv'),
                'SuplServer': '',
                'AssistanceDataServers': dbus.Array([], signature='s'),
                'GpsRefreshRate': dbus.UInt32(parameters.get('rate', 30)),
            })
            modem.AddMethods(LOCATION_IFACE, [
                ('Setup', 'ub', '', setup),
                ('SetGpsRefreshRate', 'u', '', set_rate),
                ('GetLocation', '', 'a{uv}', get_location),
            ])
            note_state(modem)
    note('ready')
