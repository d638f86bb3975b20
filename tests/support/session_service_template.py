"""python3-dbusmock template for a desktop service on the session bus, named by the starter.

The bus name, object and interface come from the environment (SESSION_SERVICE_NAME, _PATH,
_INTERFACE), the methods from the parameters ({"methods": [[name, in, out, code], ...]}). The
methods are in place before the name is on the bus: a program that calls the service as soon as
it appears finds them.
"""

import os

import dbus

BUS_NAME = os.environ['SESSION_SERVICE_NAME']
MAIN_OBJ = os.environ['SESSION_SERVICE_PATH']
MAIN_IFACE = os.environ['SESSION_SERVICE_INTERFACE']
SYSTEM_BUS = False

assert dbus  # the methods' code runs with it at hand


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [tuple(method) for method in parameters['methods']])
