#!/usr/bin/python3
"""Stands in for the system browser during end-to-end runs. Every address it is asked to open is
appended (path only, never the query) to $MOSSWICK_E2E_BROWSER_LOG. An authorize page is signed in
with the demo credentials in $MOSSWICK_E2E_EMAIL / $MOSSWICK_E2E_PASSWORD, and the nameapp link the
site returns is opened the way a desktop opens it: by starting a second Mosswick with it."""

import html.parser
import os
import subprocess
import sys
import urllib.error
import urllib.parse
import urllib.request


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class _FormFields(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hidden = {}

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "input" and attrs.get("type") == "hidden" and "name" in attrs:
            self.hidden[attrs["name"]] = attrs.get("value", "")


def sign_in(address):
    page = urllib.request.urlopen(address, timeout=10).read().decode("utf-8")
    form = _FormFields()
    form.feed(page)
    fields = dict(form.hidden)
    fields["email"] = os.environ.get("MOSSWICK_E2E_EMAIL", "ann@example.com")
    fields["password"] = os.environ.get("MOSSWICK_E2E_PASSWORD", "ann-password")
    target = urllib.parse.urlsplit(address)._replace(query="").geturl()
    opener = urllib.request.build_opener(_NoRedirect)
    try:
        opener.open(target, data=urllib.parse.urlencode(fields).encode(), timeout=10)
    except urllib.error.HTTPError as answer:
        return answer.headers.get("Location")
    return None


def main():
    address = sys.argv[1]
    log = os.environ.get("MOSSWICK_E2E_BROWSER_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as out:
            out.write(urllib.parse.urlsplit(address)._replace(query="").geturl() + "\n")
    if urllib.parse.urlsplit(address).path.endswith("/oauth2/authorize"):
        link = sign_in(address)
        if link and link.startswith("nameapp:"):
            subprocess.Popen([os.environ["MOSSWICK_EXECUTABLE"], link], start_new_session=True)


if __name__ == "__main__":
    main()
