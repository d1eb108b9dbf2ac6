"""How quickly a window answers: pings it as a window manager does (_NET_WM_PING), one after the
other, for as long as a `with` block runs, and keeps each answer's delay. A toolkit answers a ping
between the tasks of its user-interface thread, so a thread that waits on a file answers late or
never. Uses python3-xlib."""
import threading
import time

from Xlib import X, display
from Xlib.protocol import event


class Pings:
    # An answer within FAST is prompt. A busy machine delays a few answers now and then: the check
    # allows a tenth of them to come later, none after SLOWEST. A file the window waits on delays
    # them for seconds, or for good.
    FAST = 0.1
    SLOWEST = 1.0
    PAUSE = 0.05  # between an answer and the next ping

    def __init__(self, window):
        self.window = int(window, 0) if isinstance(window, str) else int(window)
        self.delays = []
        self.answered = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *unused):
        self._stop.set()
        self._thread.join()

    def _run(self):
        x = display.Display()
        root = x.screen().root
        # The answer goes to the root window, to whoever selects its structure notifications.
        root.change_attributes(event_mask=X.StructureNotifyMask)
        protocols, ping = x.intern_atom("WM_PROTOCOLS"), x.intern_atom("_NET_WM_PING")
        target = x.create_resource_object("window", self.window)
        serial = 0
        while not self._stop.is_set():
            serial += 1
            message = event.ClientMessage(window=target, client_type=protocols,
                                          data=(32, [ping, serial, self.window, 0, 0]))
            sent = time.monotonic()
            target.send_event(message, event_mask=X.NoEventMask)
            x.flush()
            answered = False
            while not answered and not self._stop.is_set():
                while x.pending_events():
                    e = x.next_event()
                    if (e.type == X.ClientMessage and e.client_type == protocols and
                            e.data[1][0] == ping and e.data[1][1] == serial):
                        answered = True
                if not answered:
                    time.sleep(0.002)
            # A ping still open at the end counts with the time it has waited so far.
            self.delays.append(time.monotonic() - sent)
            self.answered += answered
            self._stop.wait(self.PAUSE)
        x.close()

    def _p90_and_slowest(self):
        ordered = sorted(self.delays)
        return ordered[min(len(ordered) - 1, int(len(ordered) * 0.9))], ordered[-1]

    def figures(self):
        """'N pings, 90 % within P ms, slowest S ms' for the log."""
        if not self.delays:
            return "no ping"
        p90, slowest = self._p90_and_slowest()
        return f"{len(self.delays)} pings, 90 % within {p90 * 1000:.0f} ms, slowest {slowest * 1000:.0f} ms"

    def prompt(self):
        if not self.delays:
            return False
        p90, slowest = self._p90_and_slowest()
        return p90 <= self.FAST and slowest <= self.SLOWEST
