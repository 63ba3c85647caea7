"""The program among hostile clients of its buses: run under dbus-run-session with the
accessibility bus launcher of at-spi2-core, the program on a sample community in a private
Xvfb. With a screen reader on, a table of malformed calls goes to the program's objects on the
accessibility bus (unknown methods and interfaces, wrong argument types and counts, child
indexes out of range, objects it does not have, calls that want no reply); then, with the
screen reader off and again with no accessibility service at all, malformed and forged status
signals go to each of the program's connections to the session bus. After each the program
is alive, answers the next valid call and still draws: a click on a tab of the rail changes
what the window shows.

Usage: dbus-run-session -- python3 atspi_hostil_test.py VELMORA_BIN VELMORA_MUESTRA_BIN
"""

import ctypes
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_test  # noqa: E402  (the private X server, the steps and the waits)
from atspi_test import LANZADOR, PLAZO, esperar, paso, preparar, terminar, xvfb  # noqa: E402

ACC = "org.a11y.atspi.Accessible"
COMP = "org.a11y.atspi.Component"
ACCION = "org.a11y.atspi.Action"
APLIC = "org.a11y.atspi.Application"
PROPS = "org.freedesktop.DBus.Properties"
RAIZ = "/org/a11y/atspi/accessible/root"
PREFIJO = "/org/a11y/atspi/accessible/"
E = "org.freedesktop.DBus.Error."


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Pantalla:
    """Reads the private X server's pixels (what the program drew) with Xlib."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("no pude abrir " + display)
        self.raiz = self.x.XDefaultRootWindow(self.d)

    def huella(self, x, y, w, h):
        """A digest of the pixels of that rectangle of the screen."""
        img = self.x.XGetImage(self.d, self.raiz, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        i = img.contents
        datos = ctypes.string_at(i.data, i.bytes_per_line * i.height)
        self.x.XFree(i.data)
        self.x.XFree(img)
        return hashlib.sha1(datos).hexdigest()

    def cerrar(self):
        self.x.XCloseDisplay(self.d)


def main():
    velmora, muestra = sys.argv[1], sys.argv[2]
    if not preparar():
        return 1
    launcher = LANZADOR

    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    sesion = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def llamar(con, destino, ruta, iface, metodo, args=None, plazo=PLAZO * 1000):
        """A method call as given (also without an interface); a D-Bus error is raised."""
        m = Gio.DBusMessage.new_method_call(destino, ruta, iface, metodo)
        if args is not None:
            m.set_body(args)
        m.set_flags(Gio.DBusMessageFlags.NO_AUTO_START)
        r, _ = con.send_message_with_reply_sync(m, Gio.DBusSendMessageFlags.NONE, plazo, None)
        if r.get_message_type() == Gio.DBusMessageType.ERROR:
            r.to_gerror()
        cuerpo = r.get_body()
        return cuerpo.unpack() if cuerpo is not None else ()

    def del_bus(con, metodo, *args):
        firma = "(" + "s" * len(args) + ")"
        return llamar(con, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      metodo, GLib.Variant(firma, args) if args else None)[0]

    def nombres_de(con, pid):
        """The unique names on a bus whose process is pid."""
        out = []
        for n in del_bus(con, "ListNames"):
            if not n.startswith(":"):
                continue
            try:
                if del_bus(con, "GetConnectionUnixProcessID", n) == pid:
                    out.append(n)
            except GLib.Error:
                pass  # gone meanwhile
        return out

    def interruptor(nombre, valor):
        llamar(sesion, "org.a11y.Bus", "/org/a11y/bus", PROPS, "Set",
               GLib.Variant("(ssv)", ("org.a11y.Status", nombre, GLib.Variant("b", valor))))

    tmp = tempfile.mkdtemp(prefix="velmora-atspi-hostil-")
    x = lanz = app = pantalla = None
    try:
        almacen = os.path.join(tmp, "muestra")
        subprocess.run([muestra, almacen], check=True, stdout=subprocess.DEVNULL, timeout=60)
        x, display = xvfb()
        pantalla = Pantalla(display)
        lanz = subprocess.Popen([launcher, "--a11y=0", "--screen-reader=0"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not paso("el lanzador del bus de accesibilidad responde",
                    esperar(lambda: del_bus(sesion, "NameHasOwner", "org.a11y.Bus"), PLAZO)):
            return 1
        a11y = Gio.DBusConnection.new_for_address_sync(
            llamar(sesion, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        entorno = dict(os.environ, DISPLAY=display, VELMORA_HOME=almacen,
                       ASAN_OPTIONS="detect_leaks=0")
        app = subprocess.Popen([velmora], env=entorno, stdout=subprocess.DEVNULL)
        xdo = dict(os.environ, DISPLAY=display)

        def ventana():
            r = subprocess.run(["xdotool", "search", "--name", "la asamblea del vastry$"],
                               env=xdo, capture_output=True, timeout=PLAZO)
            return r.stdout.split()[0].decode() if r.stdout.split() else None

        wid = esperar(ventana, 120, 0.5)
        if not paso("la ventana se abre", wid):
            return 1
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=xdo,
                             capture_output=True, text=True, timeout=PLAZO).stdout
        g = dict(l.split("=", 1) for l in geo.split())
        caja = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))

        # --- a screen reader on: the program on the accessibility bus ---------------------
        interruptor("ScreenReaderEnabled", True)

        def en_escritorio():
            """The program's unique name on the accessibility bus, once the desktop has it."""
            if app.poll() is not None:
                return None
            try:
                hijos = llamar(a11y, "org.a11y.atspi.Registry", RAIZ, ACC, "GetChildren")[0]
            except GLib.Error:
                return None
            suyos = nombres_de(a11y, app.pid)
            return next((b for (b, _) in hijos if b in suyos), None)

        bus = esperar(en_escritorio, PLAZO, 0.3)
        if not paso("con lector de pantalla el programa se une al escritorio", bus):
            return 1

        def de(ruta, iface, metodo, args=None):
            return llamar(a11y, bus, ruta, iface, metodo, args)

        def propiedad(ruta, iface, nombre):
            return de(ruta, PROPS, "Get", GLib.Variant("(ss)", (iface, nombre)))[0]

        def recorrer(ruta, fuera, prof=0):
            if prof > 64:
                return fuera
            try:
                rol = de(ruta, ACC, "GetRole")[0]
                fuera.append((ruta, rol, propiedad(ruta, ACC, "Name")))
                for (_, h) in de(ruta, ACC, "GetChildren")[0]:
                    recorrer(h, fuera, prof + 1)
            except GLib.Error:
                pass  # a node that went away while we walked
            return fuera

        PAGE_TAB = 37

        def pestanas():
            t = recorrer(RAIZ, [])
            ps = {n: r for (r, rol, n) in t if rol == PAGE_TAB}
            cargado = all(n != "abriendo el vastry…" for (_, _, n) in t)
            return ps if cargado and "El libro" in ps and "La asamblea" in ps else None

        ps = esperar(pestanas, 90, 0.7)
        if not paso("el árbol muestra las pestañas del riel", ps):
            return 1
        centros = {}
        for n in ("El libro", "La asamblea"):
            ex, ey, ew, eh = de(ps[n], COMP, "GetExtents", GLib.Variant("(u)", (1,)))[0]
            centros[n] = (caja[0] + ex + ew // 2, caja[1] + ey + eh // 2)
        paso("las pestañas tienen su caja", all(w > 0 for w in (caja[2], caja[3])), repr(centros))

        # Still drawing: a click on the other tab changes what the window shows.
        estado = {"tab": "La asamblea", "huella": None}

        def dibuja():
            otra = "El libro" if estado["tab"] == "La asamblea" else "La asamblea"
            antes = estado["huella"] or pantalla.huella(*caja)
            cx, cy = centros[otra]
            subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "click", "1"], env=xdo,
                           timeout=PLAZO)
            nueva = esperar(lambda: (lambda h: h if h and h != antes else None)(
                pantalla.huella(*caja)), PLAZO, 0.2)
            if not nueva:
                return False
            # Settled: two reads in a row agree.
            time.sleep(0.3)
            estado["huella"] = esperar(lambda: (lambda a, b: a if a == b else None)(
                pantalla.huella(*caja), pantalla.huella(*caja)), PLAZO, 0.2)
            estado["tab"] = otra
            return True

        paso("la ventana dibuja al pulsar una pestaña", dibuja())

        # The next valid call: the application's role on the accessibility bus while the
        # program is there; on the session bus, a ping to each of its connections.
        def rol_de_aplicacion():
            return de(RAIZ, ACC, "GetRole")[0] == 75

        def ping(n, plazo=PLAZO * 1000):
            llamar(sesion, n, "/", "org.freedesktop.DBus.Peer", "Ping", plazo=plazo)
            return True

        def pings():
            return all(ping(n) for n in atienden)

        responde = {"llamada": rol_de_aplicacion}

        def sigue_bien(que):
            vivo = app.poll() is None
            try:
                ok = vivo and responde["llamada"]()
            except GLib.Error as e:
                ok = e.message
            return paso(que + ": sigue vivo, responde y dibuja",
                        vivo and ok is True and dibuja(), "vivo=%s respuesta=%r" % (vivo, ok))

        # Ids are positions in the tree, and the rail comes after the page: the tab's path
        # depends on the page shown. Found again whenever it no longer names the tab.
        tab = "TAB"
        rutas = {"El libro": ps["El libro"]}

        def ruta_de_la_pestana():
            try:
                if propiedad(rutas["El libro"], ACC, "Name") == "El libro":
                    return rutas["El libro"]
            except GLib.Error:
                pass
            rutas.update(esperar(pestanas, PLAZO, 0.3) or {})
            return rutas["El libro"]
        ventana_n = PREFIJO + "1"
        primero = PREFIJO + "1000"
        s = lambda *a: GLib.Variant("(" + "".join(t for (t, _) in a) + ")",  # noqa: E731
                                    tuple(v for (_, v) in a))
        # (path, interface, method, arguments, expected D-Bus error or None for a reply)
        casos = []
        for ruta in (RAIZ, ventana_n, primero, tab):
            casos += [
                (ruta, PROPS, "Foo", None, "UnknownMethod"),
                (ruta, ACC, "Foo", None, "UnknownMethod"),
                (ruta, None, "Foo", None, "UnknownMethod"),
                (ruta, "org.a11y.atspi.Nada", "GetRole", None, "UnknownInterface"),
                (ruta, ACC, "GetChildAtIndex", s(("s", "0")), "InvalidArgs"),
                (ruta, ACC, "GetChildAtIndex", s(("i", 0), ("i", 0)), "InvalidArgs"),
                (ruta, ACC, "GetChildAtIndex", None, "InvalidArgs"),
                (ruta, ACC, "GetChildAtIndex", s(("i", 99999)), "InvalidArgs"),
                (ruta, ACC, "GetChildAtIndex", s(("i", -1)), "InvalidArgs"),
                (ruta, ACC, "GetRole", s(("u", 1)), "InvalidArgs"),
                (ruta, PROPS, "Get", s(("s", ACC)), "InvalidArgs"),
                (ruta, PROPS, "Get", s(("i", 1), ("i", 2)), "InvalidArgs"),
                (ruta, PROPS, "GetAll", None, "InvalidArgs"),
                (ruta, PROPS, "Get", s(("s", "org.a11y.atspi.Nada"), ("s", "Name")),
                 "UnknownInterface"),
                (ruta, PROPS, "Get", s(("s", ACC), ("s", "Nada")), "UnknownProperty"),
                (ruta, PROPS, "Set", s(("s", ACC), ("s", "Name"), ("v", GLib.Variant("s", "x"))),
                 "PropertyReadOnly"),
                (ruta, PROPS, "Set", s(("s", ACC), ("s", "Name"), ("s", "x")), "InvalidArgs"),
            ]
        casos += [
            (RAIZ, APLIC, "GetLocale", None, "InvalidArgs"),
            (RAIZ, APLIC, "Foo", None, "UnknownMethod"),
            (RAIZ, COMP, "GetSize", None, "UnknownInterface"),
            (RAIZ, PROPS, "Set", s(("s", APLIC), ("s", "Id"), ("v", GLib.Variant("s", "x"))),
             "InvalidArgs"),
            (ventana_n, ACCION, "DoAction", s(("i", 0)), "UnknownInterface"),
            (ventana_n, APLIC, "GetLocale", s(("u", 0)), "UnknownInterface"),
            (tab, ACCION, "DoAction", s(("s", "click")), "InvalidArgs"),
            (tab, ACCION, "DoAction", None, "InvalidArgs"),
            (tab, ACCION, "DoAction", s(("i", 7)), None),
            (tab, ACCION, "GetName", s(("i", -5)), None),
            (tab, ACCION, "Foo", None, "UnknownMethod"),
            (tab, COMP, "Contains", s(("i", 1), ("i", 1)), "InvalidArgs"),
            (tab, COMP, "Contains", s(("i", 1), ("i", 1), ("i", 0)), "InvalidArgs"),
            (tab, COMP, "GetExtents", None, "InvalidArgs"),
            (tab, COMP, "GetAccessibleAtPoint", s(("i", -2**31), ("i", 2**31 - 1), ("u", 99)),
             None),
            (PREFIJO + "999999", ACC, "GetRole", None, "UnknownObject"),
            (PREFIJO + "01000", ACC, "GetRole", None, "UnknownObject"),
            (PREFIJO + "0", PROPS, "Foo", None, "UnknownObject"),
            ("/org/otra/cosa", ACC, "GetRole", None, "UnknownObject"),
            ("/", None, "Foo", None, "UnknownObject"),
            ("/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", s(("s", "x")),
             "InvalidArgs"),
            ("/org/a11y/atspi/cache", ACC, "GetRole", None, "UnknownInterface"),
        ]
        for (ruta, iface, metodo, args, espera) in casos:
            if ruta == tab:
                ruta = ruta_de_la_pestana()
            que = "%s %s.%s%s" % (ruta, iface or "(sin interfaz)", metodo,
                                  args.print_(True) if args else "()")
            try:
                de(ruta, iface, metodo, args)
                error = None
            except GLib.Error as e:
                error = Gio.DBusError.get_remote_error(e) or e.message
            paso(que + " → " + (espera or "respuesta"),
                 error == ((E + espera) if espera else None), repr(error))
            # The same call wanting no reply: no reply and no harm.
            m = Gio.DBusMessage.new_method_call(bus, ruta, iface, metodo)
            if args is not None:
                m.set_body(args)
            m.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
            a11y.send_message(m, Gio.DBusSendMessageFlags.NONE)
            sigue_bien(que + " (también sin respuesta)")

        paso("tras todo, la pestaña aún ofrece su acción",
             de(ruta_de_la_pestana(), ACCION, "GetName", s(("i", 0)))[0] == "click")

        # --- the status signals on the session bus ----------------------------------------
        interruptor("ScreenReaderEnabled", False)
        interruptor("IsEnabled", False)
        paso("sin lector de pantalla el programa deja el escritorio",
             esperar(lambda: en_escritorio() is None, PLAZO, 0.3))

        sesiones = nombres_de(sesion, app.pid)
        paso("el programa tiene conexiones al bus de sesión", sesiones, repr(sesiones))
        # The windowing library's own connection is never read (it only sends); the bridge's
        # answers a ping.
        atienden = []
        for n in sesiones:
            try:
                atienden.append(ping(n, 5000) and n)
            except GLib.Error:
                pass
        paso("la conexión del puente responde a un ping", atienden, repr(atienden))
        responde["llamada"] = pings
        yo = sesion.get_unique_name()
        v = GLib.Variant
        malas = [
            ("a{ss}", v("(sa{ss}as)", ("org.a11y.Status", {"IsEnabled": "x"}, []))),
            ("a{ib}", v("(sa{ib}as)", ("org.a11y.Status", {1: True}, []))),
            ("a{sv} con un texto", v("(sa{sv}as)", ("org.a11y.Status",
                                                    {"IsEnabled": v("s", "x")}, []))),
            ("a{sv} con un entero", v("(sa{sv}as)", ("org.a11y.Status",
                                                     {"ScreenReaderEnabled": v("i", 1)}, []))),
            ("sólo la interfaz", v("(s)", ("org.a11y.Status",))),
            ("sin argumentos", None),
        ]
        falsas = [
            ("IsEnabled de un extraño", v("(sa{sv}as)", ("org.a11y.Status",
                                                         {"IsEnabled": v("b", True)}, []))),
            ("ScreenReaderEnabled de un extraño",
             v("(sa{sv}as)", ("org.a11y.Status", {"ScreenReaderEnabled": v("b", True)}, []))),
        ]

        def senales(lista, destinos, tambien_dueno_falso):
            for (nombre, cuerpo) in lista:
                for d in destinos:
                    if tambien_dueno_falso:
                        # A client claiming, in the daemon's signal, to own the bus.
                        sesion.emit_signal(d, "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "NameOwnerChanged",
                                           v("(sss)", ("org.a11y.Bus", "", yo)))
                    sesion.emit_signal(d, "/org/a11y/bus", PROPS, "PropertiesChanged", cuerpo)
                    sesion.flush_sync(None)
                    sigue_bien("señal %s a %s" % (nombre, d or "todos"))

        destinos = sesiones + [None]
        senales(malas, destinos, False)
        senales(falsas, destinos, True)
        time.sleep(2)
        paso("las señales de un extraño no lo unen al escritorio", en_escritorio() is None)

        # The real switch still works after all that.
        interruptor("ScreenReaderEnabled", True)
        paso("el dueño del bus aún lo une al escritorio", esperar(en_escritorio, PLAZO, 0.3))
        interruptor("ScreenReaderEnabled", False)
        esperar(lambda: en_escritorio() is None, PLAZO, 0.3)

        # No accessibility service at all.
        a11y.close_sync(None)
        terminar(lanz)
        lanz = None
        paso("sin lanzador nadie es dueño del bus de accesibilidad",
             esperar(lambda: not del_bus(sesion, "NameHasOwner", "org.a11y.Bus"), PLAZO))

        senales(malas + falsas, sesiones + [None], False)
        paso("y sigue vivo al final", app.poll() is None)
    finally:
        terminar(app)
        terminar(lanz)
        if pantalla:
            pantalla.cerrar()
        terminar(x)
        shutil.rmtree(tmp, ignore_errors=True)

    return atspi_test.resumen()


if __name__ == "__main__":
    sys.exit(main())
