'''A desktop portal that hands out global shortcuts, as a Wayland desktop's does.

Parameters:
  bind_response: the Response code BindShortcuts answers with
                 (0 granted, 1 cancelled by the user, 2 refused); default 0

Test controls on org.freedesktop.DBus.Mock:
  PressShortcut(s trigger): the user presses a trigger; every session that bound a
                            shortcut to it, closed or not, gets Activated
  ClosedSessions() -> as:   sessions their clients closed
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'


def load(mock, parameters):
    mock.bind_response = int(parameters.get('bind_response', 0))
    mock.bound = {}  # session path -> {trigger: shortcut id}
    mock.closed = []
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(1))


def _path(kind, sender, token):
    return f'{MAIN_OBJ}/{kind}/{sender[1:].replace(".", "_")}/{token}'


def _respond(mock, sender, token, code, results):
    # Answered before the call returns, which a portal may do: only a client that listens
    # before it asks hears the answer.
    path = _path('request', sender, token)
    mock.EmitSignalDetailed(REQUEST_IFACE, 'Response', 'ua{sv}',
                            [dbus.UInt32(code), dbus.Dictionary(results, signature='sv')], {'path': path})
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender=None):
    session = _path('session', sender, options['session_handle_token'])
    self.AddObject(session, SESSION_IFACE, {}, [
        ('Close', '', '', f'objects["{MAIN_OBJ}"].closed.append("{session}")'),
    ])
    return _respond(self, sender, options['handle_token'], 0, {'session_handle': dbus.String(session)})


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
def BindShortcuts(self, session, shortcuts, _parent_window, options, sender=None):
    if self.bind_response == 0:
        self.bound[str(session)] = {str(props.get('preferred_trigger', '')): str(sid) for sid, props in shortcuts}
    return _respond(self, sender, options['handle_token'], self.bind_response, {})


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def PressShortcut(self, trigger):
    for session, triggers in self.bound.items():
        if trigger in triggers:
            self.EmitSignal(MAIN_IFACE, 'Activated', 'osta{sv}',
                            [dbus.ObjectPath(session), triggers[trigger], dbus.UInt64(0),
                             dbus.Dictionary({}, signature='sv')])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def ClosedSessions(self):
    return dbus.Array(self.closed, signature='s')
