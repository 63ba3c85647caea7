"""The program seen by a screen reader: run under dbus-run-session with the accessibility bus
launcher of at-spi2-core, the program on a sample community in a private Xvfb. While the
desktop's screen-reader switch is off the program keeps off the accessibility bus. A client of
that bus then turns the switch on, finds the application, walks
its tree, reads the rail's five tabs and the heading, clicks the "El libro" tab through its
action and sees the heading become the book's; with the switch off the application leaves the
desktop again.

Usage: dbus-run-session -- python3 atspi_test.py VELMORA_BIN VELMORA_MUESTRA_BIN
"""

import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PASOS = []  # (name, passed, detail)


def paso(nombre, ok, detalle=""):
    PASOS.append((nombre, bool(ok), detalle))
    print(("ok   " if ok else "FALLO ") + nombre + (": " + detalle if detalle else ""), flush=True)
    return ok


def resumen():
    """Prints the count, after the failed steps again: a long log is often read by its end."""
    fallos = [(n, d) for (n, ok, d) in PASOS if not ok]
    for (n, d) in fallos:
        print("FALLO " + n + (": " + d if d else ""))
    print("%d passed, %d failed" % (len(PASOS) - len(fallos), len(fallos)), flush=True)
    return 1 if fallos else 0


# How long a step may take: a sanitized build on a loaded machine needs many seconds, and the
# limit is only reached when something is really wrong.
PLAZO = 60


def esperar(cond, segundos, cada=0.2):
    """Polls cond until it gives something true or time is up; returns its last answer."""
    fin = time.monotonic() + segundos
    while True:
        r = cond()
        if r or time.monotonic() >= fin:
            return r
        time.sleep(cada)


def xvfb():
    """A private X server on the display it picks itself."""
    leer, escribir = os.pipe()
    p = subprocess.Popen(
        ["Xvfb", "-displayfd", str(escribir), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(escribir,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(escribir)
    numero = b""
    fin = time.monotonic() + 30
    os.set_blocking(leer, False)
    while not numero.endswith(b"\n") and time.monotonic() < fin and p.poll() is None:
        try:
            trozo = os.read(leer, 16)
            if not trozo:
                break
            numero += trozo
        except BlockingIOError:
            time.sleep(0.05)
    os.close(leer)
    if not numero.strip():
        p.kill()
        p.wait()
        raise RuntimeError("Xvfb no dio su pantalla")
    return p, ":" + numero.decode().strip()


def terminar(p):
    if p is None or p.poll() is not None:
        return
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


LANZADOR = "/usr/libexec/at-spi-bus-launcher"


def preparar():
    """Checks for what the test needs and clears what would lead around the session bus;
    false (with a word why) when something is missing."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("hace falta un bus de sesión (dbus-run-session)")
        return False
    if not os.path.exists(LANZADOR) or shutil.which("Xvfb") is None:
        print("faltan at-spi2-core o Xvfb (make deps)")
        return False
    # Everything this test starts finds the accessibility bus through the session bus only.
    for v in ("DISPLAY", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "NO_AT_BRIDGE"):
        os.environ.pop(v, None)
    os.environ["GSETTINGS_BACKEND"] = "memory"
    # The bus launcher puts its socket under the runtime directory, or in one fixed place under
    # the home when there is none: tests running side by side would take each other's bus.
    propio = tempfile.mkdtemp(prefix="velmora-run-")
    atexit.register(shutil.rmtree, propio, True)
    os.environ["XDG_RUNTIME_DIR"] = propio
    return True


def main():
    velmora, muestra = sys.argv[1], sys.argv[2]
    if not preparar():
        return 1
    launcher = LANZADOR

    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib

    sesion = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def interruptor(nombre, valor):
        sesion.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                         "Set", GLib.Variant("(ssv)", ("org.a11y.Status", nombre,
                                                       GLib.Variant("b", valor))),
                         None, Gio.DBusCallFlags.NONE, 5000, None)

    def hay_lanzador():
        r = sesion.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                             Gio.DBusCallFlags.NONE, 5000, None)
        return r.unpack()[0]

    tmp = tempfile.mkdtemp(prefix="velmora-atspi-")
    x = lanz = app = None
    try:
        almacen = os.path.join(tmp, "muestra")
        subprocess.run([muestra, almacen], check=True, stdout=subprocess.DEVNULL, timeout=60)
        x, display = xvfb()

        # The switch starts off, as on a desktop without a screen reader.
        lanz = subprocess.Popen([launcher, "--a11y=0", "--screen-reader=0"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not paso("el lanzador del bus de accesibilidad responde",
                    esperar(hay_lanzador, PLAZO)):
            return 1

        entorno = dict(os.environ, DISPLAY=display, VELMORA_HOME=almacen,
                       ASAN_OPTIONS="detect_leaks=0")
        app = subprocess.Popen([velmora], env=entorno, stdout=subprocess.DEVNULL)

        def aplicacion():
            if app.poll() is not None:
                return None
            escritorio = Atspi.get_desktop(0)
            for i in range(escritorio.get_child_count()):
                a = escritorio.get_child_at_index(i)
                try:
                    if a is not None and a.get_process_id() == app.pid:
                        return a
                except GLib.Error:
                    pass
            return None

        def ventana_x():
            r = subprocess.run(["xdotool", "search", "--name", "la asamblea del vastry$"],
                               env=dict(os.environ, DISPLAY=display), capture_output=True,
                               timeout=PLAZO)
            return r.stdout.strip()

        # With the switch off the window opens and the program stays off the accessibility bus.
        if not paso("la ventana se abre", esperar(ventana_x, 120, 0.5)):
            return 1
        time.sleep(1)
        paso("sin lector de pantalla el programa no está en el bus de accesibilidad",
             aplicacion() is None)

        # A screen reader starting: it turns the switch on.
        interruptor("ScreenReaderEnabled", True)
        a = esperar(aplicacion, 60, 0.3)
        if not paso("la aplicación aparece en el escritorio de AT-SPI", a):
            return 1
        paso("su rol es aplicación", a.get_role() == Atspi.Role.APPLICATION, a.get_role_name())

        def recorrer(nodo, fuera, prof=0):
            if nodo is None or prof > 64:
                return fuera
            try:
                fuera.append((nodo, nodo.get_role(), nodo.get_name()))
                for i in range(nodo.get_child_count()):
                    recorrer(nodo.get_child_at_index(i), fuera, prof + 1)
            except GLib.Error:
                pass  # a node that went away while we walked
            return fuera

        def titulo(arbol):
            return [n for (_, r, n) in arbol if r == Atspi.Role.HEADING]

        def firma(arbol):
            return [(r, n) for (_, r, n) in arbol]

        # Ids are positions in the tree: wait until the community has loaded (the opening
        # picture's status line is gone: it has the meeting tab's heading too) and two walks in
        # a row see the same tree, so that the tab found is the tab clicked.
        vista = {"antes": None}

        def asentado():
            t = recorrer(a, [])
            antes, vista["antes"] = vista["antes"], firma(t)
            cargado = all(n != "abriendo el vastry…" for (_, _, n) in t)
            return t if cargado and titulo(t) and firma(t) == antes else None

        arbol = esperar(asentado, 90, 0.7)
        if not paso("el árbol tiene un título y se asienta", arbol):
            return 1
        ventana = a.get_child_at_index(0)
        paso("la ventana es un marco \"Orvane\"",
             ventana.get_role() == Atspi.Role.FRAME and ventana.get_name() == "Orvane",
             ventana.get_role_name() + " " + repr(ventana.get_name()))
        # The page's heading comes first; the meeting's agenda points are headings too.
        paso("el título es el de la pestaña abierta", titulo(arbol)[:1] == ["La asamblea"],
             repr(titulo(arbol)))

        nombres = ["El vastry", "La convocatoria", "La asamblea", "El acta", "El libro"]
        pestanas = [(o, n) for (o, r, n) in arbol if r == Atspi.Role.PAGE_TAB]
        paso("las cinco pestañas del riel, con sus nombres",
             [n for (_, n) in pestanas] == nombres, repr([n for (_, n) in pestanas]))
        elegidas = [n for (o, n) in pestanas
                    if o.get_state_set().contains(Atspi.StateType.SELECTED)]
        paso("sólo la pestaña abierta está elegida", elegidas == ["La asamblea"], repr(elegidas))

        libro = next((o for (o, n) in pestanas if n == "El libro"), None)
        if not paso("la pestaña del libro está", libro is not None):
            return 1
        acciones = [libro.get_action_name(i) for i in range(libro.get_n_actions())]
        paso("la pestaña ofrece la acción de pulsar", acciones == ["click"], repr(acciones))
        ext = libro.get_extents(Atspi.CoordType.WINDOW)
        paso("la pestaña tiene su caja en la ventana", ext.width > 0 and ext.height > 0,
             "%d,%d %dx%d" % (ext.x, ext.y, ext.width, ext.height))
        paso("la acción se acepta", libro.do_action(0))

        def libro_abierto():
            t = recorrer(a, [])
            return t if titulo(t)[:1] == ["El libro"] else None

        despues = esperar(libro_abierto, PLAZO, 0.3)
        paso("tras pulsarla el título es el del libro", despues,
             repr(titulo(recorrer(a, []))))
        if despues:
            elegidas = [n for (o, r, n) in despues if r == Atspi.Role.PAGE_TAB
                        and o.get_state_set().contains(Atspi.StateType.SELECTED)]
            paso("y la pestaña elegida es la del libro", elegidas == ["El libro"],
                 repr(elegidas))

        # The screen reader goes: the application leaves the desktop.
        interruptor("ScreenReaderEnabled", False)
        interruptor("IsEnabled", False)
        paso("sin lector de pantalla la aplicación deja el escritorio",
             esperar(lambda: aplicacion() is None, PLAZO, 0.3))
        paso("y sigue viva", app.poll() is None)
    finally:
        terminar(app)
        terminar(lanz)
        terminar(x)
        shutil.rmtree(tmp, ignore_errors=True)

    return resumen()


if __name__ == "__main__":
    sys.exit(main())
