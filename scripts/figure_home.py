"""A fresh HOME for the figure scripts: the language already chosen (no
selection screen) and every connectivity probe pointed at a closed port, so a
start never waits on the network."""
import os
import socket


def refused_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def prepare(home):
    folder = os.path.join(home, ".vexel", "quarx")
    os.makedirs(folder)
    port = refused_port()
    with open(os.path.join(folder, "OPTIONS.INI"), "wb") as f:
        f.write(b"[LANGUAGECOUNTRY]\r\nCONTLANG=en\r\nDONTSHOW=1\r\n[server]\r\n")
        for n in (1, 2, 3):
            f.write(b"probe%d=127.0.0.1:%d\r\n" % (n, port))
