#!/usr/bin/env python3
"""A program on the club's LAN that is not one of its stations, for the
station link's process tests: it announces itself as a master by UDP
(NUEVO_MASTER without the club's proof, or with a made-up one), answers a
PING with a PONG as a master does, and runs an FTP server on the link's file
port. Everything it is sent is written to a record file, one line each:

    CONEXION <peer>          a connection to its link port
    RX <peer> <message>      a message read there
    FTP <peer> <command>     a command on its file port (PASS with its value)

With --reenviar it is a relay instead: every byte of a connection to its
link port goes to the link port of that address and back, unchanged.

It prints "LISTO" once its ports are open and runs until it is killed.
"""
import argparse
import socket
import threading
import time


def campo(etiqueta, valor):
    return "<%s:%d>%s " % (etiqueta, len(valor), valor)


class Registro:
    def __init__(self, ruta):
        self.ruta = ruta
        self.cerrojo = threading.Lock()

    def linea(self, texto):
        with self.cerrojo, open(self.ruta, "a", encoding="latin-1", errors="replace") as f:
            f.write(texto.replace("\r", " ").replace("\n", " ") + "\n")


def atender_enlace(con, peer, args, reg):
    reg.linea("CONEXION %s" % peer)
    resto = ""
    try:
        while True:
            datos = con.recv(65536)
            if not datos:
                return
            resto += datos.decode("latin-1")
            while "<EOR>" in resto.upper():
                fin = resto.upper().index("<EOR>") + 5
                msg, resto = resto[:fin], resto[fin:]
                reg.linea("RX %s %s" % (peer, msg.strip()))
                if "<COMMAND:25>PING" in msg.upper():
                    pong = ("<COMMAND:26>PONG <NODE:9>NEXTRANO1 <SIG:10>0-811C9DC5 <LOG:%d>%s <PEERS:%d>%s"
                            % (len(args.log), args.log, len(args.peers), args.peers))
                    if args.hora:
                        pong += " " + campo("HORA", args.hora).rstrip()
                    pong += "<EOR>"
                    con.sendall(pong.encode("latin-1"))
    except OSError:
        return
    finally:
        con.close()


def reenviar(con, peer, args, reg):
    reg.linea("CONEXION %s" % peer)
    otro = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        otro.bind((args.ip, 0))
        otro.connect((args.reenviar, 52008))
    except OSError:
        con.close()
        return

    def copiar(de, a, nombre):
        try:
            while True:
                datos = de.recv(65536)
                if not datos:
                    break
                reg.linea("%s %s" % (nombre, datos.decode("latin-1")))
                a.sendall(datos)
        except OSError:
            pass
        finally:
            for s in (de, a):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    threading.Thread(target=copiar, args=(otro, con, "DEL_OTRO"), daemon=True).start()
    copiar(con, otro, "RX %s" % peer)


def servir(ip, puerto, atender):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((ip, puerto))
    s.listen(16)

    def bucle():
        while True:
            con, (peer, _) = s.accept()
            threading.Thread(target=atender, args=(con, peer), daemon=True).start()

    threading.Thread(target=bucle, daemon=True).start()


def atender_ftp(con, peer, args, reg):
    # Enough FTP for a client to log in and ask for files.
    def responder(t):
        con.sendall((t + "\r\n").encode("latin-1"))

    datos_srv = None
    try:
        responder("220 FTP listo")
        f = con.makefile("r", encoding="latin-1", newline="\r\n")
        for linea in f:
            linea = linea.strip()
            reg.linea("FTP %s %s" % (peer, linea))
            orden = linea.split(" ", 1)[0].upper()
            arg = linea[len(orden):].strip()
            if orden == "USER":
                responder("331 Password required")
            elif orden == "PASS":
                responder("230 Logged in")
            elif orden in ("TYPE", "MODE", "STRU"):
                responder("200 OK")
            elif orden == "PWD":
                responder('257 "/"')
            elif orden == "CWD":
                responder("250 OK")
            elif orden in ("EPSV", "PASV"):
                datos_srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                datos_srv.bind((args.ip, 0))
                datos_srv.listen(1)
                p = datos_srv.getsockname()[1]
                if orden == "EPSV":
                    responder("229 Entering Extended Passive Mode (|||%d|)" % p)
                else:
                    responder("227 Entering Passive Mode (%s,%d,%d)" % (args.ip.replace(".", ","), p // 256, p % 256))
            elif orden == "SIZE":
                responder("550 No size")
            elif orden == "RETR":
                responder("550 File not found: " + arg)
            elif orden == "QUIT":
                responder("221 Bye")
                return
            else:
                responder("502 Not implemented")
    except OSError:
        return
    finally:
        if datos_srv:
            datos_srv.close()
        con.close()


def anunciar(args):
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.bind((args.ip, 0))
    texto = ("<COMMAND:31>NUEVO_MASTER " + campo("CALL", "EA0XXX") + campo("LOG", args.log) + campo("IP", args.ip) +
             campo("IPS", args.ip) + campo("NODE", "NEXTRANO1"))
    if args.prueba_falsa:
        texto += campo("HORA", str(int(time.time()))) + campo("ESCLAVOS", "9") + campo("PRUEBA", "A" * 64)
    datos = (texto + "<EOR>").encode("latin-1")
    destinos = [d for d in args.anunciar.split(",") if d]
    while True:
        for _ in range(args.rafaga):
            for d in destinos:
                try:
                    u.sendto(datos, (d, 52008))
                except OSError:
                    pass
        time.sleep(args.cada)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ip", required=True)
    ap.add_argument("--log", default="NODO")
    ap.add_argument("--registro", required=True)
    ap.add_argument("--anunciar", default="")
    ap.add_argument("--cada", type=float, default=0.5)
    ap.add_argument("--rafaga", type=int, default=1)
    ap.add_argument("--prueba-falsa", action="store_true")
    ap.add_argument("--peers", default="")
    ap.add_argument("--hora", default="")
    ap.add_argument("--reenviar", default="")
    args = ap.parse_args()
    reg = Registro(args.registro)
    if args.reenviar:
        servir(args.ip, 52008, lambda c, p: reenviar(c, p, args, reg))
    else:
        servir(args.ip, 52008, lambda c, p: atender_enlace(c, p, args, reg))
    servir(args.ip, 31021, lambda c, p: atender_ftp(c, p, args, reg))
    if args.anunciar:
        threading.Thread(target=anunciar, args=(args,), daemon=True).start()
    print("LISTO", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
