#!/usr/bin/python3
"""Makes a long deck for the conversion benchmark from a fixture, with LibreOffice itself.

    make_deck.py SOURCE.ppt TARGET.ppt SLIDES

Opens SOURCE in a private headless LibreOffice, duplicates its slides in turn until the deck
holds SLIDES slides, and saves it as TARGET in the PowerPoint 97 format. Runs with Debian's
python3, which has the UNO binding (python3-uno).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main():
    source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    work = tempfile.mkdtemp(prefix='tevrano-make-deck-')
    pipe = f'tevrano-make-deck-{os.getpid()}'
    office = subprocess.Popen(
        ['soffice', '-env:UserInstallation=' + uno.systemPathToFileUrl(os.path.join(work, 'profile')),
         '--headless', '--invisible', '--norestore', '--nologo', '--nodefault',
         f'--accept=pipe,name={pipe};urp;StarOffice.ComponentContext'],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            'com.sun.star.bridge.UnoUrlResolver', local)
        context = None
        for _ in range(600):
            try:
                context = resolver.resolve(f'uno:pipe,name={pipe};urp;StarOffice.ComponentContext')
                break
            except Exception:  # not listening yet
                time.sleep(0.1)
        if context is None:
            sys.exit('make_deck: LibreOffice did not answer')
        desktop = context.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', context)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(source)), '_blank', 0,
                                           (prop('Hidden', True),))
        pages = doc.DrawPages
        original = pages.Count
        k = 0
        while pages.Count < count:
            doc.duplicate(pages.getByIndex(k % original))
            k += 1
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(target)),
                       (prop('FilterName', 'MS PowerPoint 97'),))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:  # the bridge goes as the office ends
            pass
        office.wait(timeout=30)
    finally:
        if office.poll() is None:
            office.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
