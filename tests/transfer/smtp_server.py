#!/usr/bin/python3
"""A small SMTP server on loopback for the sending tests (aiosmtpd).

It listens on 127.0.0.1 on a free port, writes "PORT <n>" on standard output once it accepts
connections, and appends one JSON object per line to <outdir>/events.jsonl for what happens:
ehlo, helo, starttls, auth (mechanism, login, whether accepted), message (envelope, TLS, whether
authenticated, the decoded subject and headers, the text part's bytes and charset, the attachment's
name, with the attachment and the raw message saved beside), quit. Runs until terminated or until
its standard input is closed.

    smtp_server.py OUTDIR [--mechanisms LOGIN,PLAIN] [--login USER --password PASS]
                          [--tls CERT KEY] [--refuse ehlo|mail|rcpt|quit]
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0
        self.lock = threading.Lock()

    def event(self, **fields):
        with self.lock:
            with open(os.path.join(self.outdir, "events.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(fields, ensure_ascii=False) + "\n")


class Handler:
    def __init__(self, recorder):
        self.recorder = recorder

    async def handle_DATA(self, server, session, envelope):
        r = self.recorder
        r.count += 1
        n = r.count
        raw = envelope.original_content or envelope.content
        with open(os.path.join(r.outdir, "message-%d.eml" % n), "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        fields = {
            "event": "message",
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "tls": server._tls_protocol is not None,
            "authenticated": bool(session.authenticated),
            "subject": str(msg["subject"]),
            "from": str(msg["from"]),
            "to": str(msg["to"]),
            "reply_to": str(msg["reply-to"]),
            "date": str(msg["date"]),
        }
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                data = part.get_payload(decode=True)
                path = os.path.join(r.outdir, "attachment-%d.bin" % n)
                with open(path, "wb") as f:
                    f.write(data)
                fields["attachment_name"] = part.get_filename()
                fields["attachment_file"] = path
                fields["attachment_type"] = part.get_content_type()
            elif part.get_content_type() == "text/plain":
                fields["body_base64"] = base64.b64encode(part.get_payload(decode=True)).decode()
                fields["body_charset"] = part.get_content_charset()
        r.event(**fields)
        return "250 2.0.0 Message accepted"


class RecordingSMTP(SMTP):
    refuse = None
    recorder = None

    async def smtp_EHLO(self, arg):
        self.recorder.event(event="ehlo", name=arg)
        if self.refuse == "ehlo":
            await self.push("550 5.7.1 EHLO refused by policy")
            return
        await super().smtp_EHLO(arg)

    async def smtp_HELO(self, arg):
        self.recorder.event(event="helo", name=arg)
        if self.refuse == "ehlo":
            await self.push("550 5.7.1 HELO refused by policy")
            return
        await super().smtp_HELO(arg)

    async def smtp_STARTTLS(self, arg):
        self.recorder.event(event="starttls")
        await super().smtp_STARTTLS(arg)

    async def smtp_MAIL(self, arg):
        self.recorder.event(event="mail", arg=arg)
        if self.refuse == "mail":
            await self.push("553 5.1.8 Sender address rejected")
            return
        await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        self.recorder.event(event="rcpt", arg=arg)
        if self.refuse == "rcpt":
            await self.push("550 5.1.1 Recipient address rejected: user unknown")
            return
        await super().smtp_RCPT(arg)

    async def smtp_QUIT(self, arg):
        self.recorder.event(event="quit")
        if self.refuse == "quit":
            await self.push("421 4.3.0 Closing with an error")
            self.transport.close()
            return
        await super().smtp_QUIT(arg)


class RecordingController(Controller):
    def __init__(self, handler, refuse, recorder, **kwargs):
        self.refuse = refuse
        self.recorder = recorder
        super().__init__(handler, **kwargs)

    def factory(self):
        server = RecordingSMTP(self.handler, **self.SMTP_kwargs)
        server.refuse = self.refuse
        server.recorder = self.recorder
        return server


def main():
    p = argparse.ArgumentParser()
    p.add_argument("outdir")
    p.add_argument("--mechanisms", default="LOGIN,PLAIN")
    p.add_argument("--login")
    p.add_argument("--password")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--refuse", choices=["ehlo", "mail", "rcpt", "quit"])
    a = p.parse_args()

    recorder = Recorder(a.outdir)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and \
            auth_data.login.decode() == (a.login or "") and auth_data.password.decode() == (a.password or "")
        recorder.event(event="auth", mechanism=mechanism,
                       login=auth_data.login.decode() if isinstance(auth_data, LoginPassword) else None,
                       accepted=ok)
        return AuthResult(success=ok, handled=False)

    offered = {m.strip().upper() for m in a.mechanisms.split(",") if m.strip()}
    kwargs = dict(
        authenticator=authenticator,
        auth_require_tls=bool(a.tls),
        auth_exclude_mechanism=[m for m in ("LOGIN", "PLAIN") if m not in offered],
        decode_data=False,
        enable_SMTPUTF8=False,
    )
    if a.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.tls[0], a.tls[1])
        kwargs["tls_context"] = context

    port = free_port()
    controller = RecordingController(Handler(recorder), a.refuse, recorder,
                                     hostname="127.0.0.1", port=port, server_hostname="mero-test", **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    controller.stop()


if __name__ == "__main__":
    main()
