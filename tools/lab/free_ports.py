#!/usr/bin/env python3
"""Loopback TCP ports that nothing listens on, chosen by the operating system, so that two
checkouts on one machine (their demos, their end-to-end tests) never share a port.

    free_ports.py COUNT [PREFERRED...]

prints COUNT ports separated by ";" (a CMake list). The n-th port is the n-th preferred
one while that is still free, so that a build folder keeps its ports (and its installers
need no rebuild) for as long as nothing else takes them."""
import socket
import sys


def _bound(port):
    """A socket bound to the loopback port (0: one the system chooses), or None when the
    port is taken. Ports left in TIME_WAIT by earlier runs count as free, as they do for
    the servers, which all bind with SO_REUSEADDR."""
    probe = socket.socket()
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", port))
    except OSError:
        probe.close()
        return None
    return probe


def port_is_free(port):
    probe = _bound(port)
    if probe is None:
        return False
    probe.close()
    return True


def free_ports(count, preferred=()):
    """`count` distinct free ports; all are held at once while they are chosen."""
    held = []
    try:
        ports = []
        for index in range(count):
            wanted = preferred[index] if index < len(preferred) else 0
            probe = _bound(wanted) if wanted and wanted not in ports else None
            if probe is None:
                probe = _bound(0)
            held.append(probe)
            ports.append(probe.getsockname()[1])
        return ports
    finally:
        for probe in held:
            probe.close()


def main(arguments):
    count = int(arguments[0])
    preferred = [int(port) for text in arguments[1:] for port in text.split(";") if port]
    print(";".join(str(port) for port in free_ports(count, preferred)))


if __name__ == "__main__":
    main(sys.argv[1:])
