#!/usr/bin/python3
"""Makes a long deck for the conversion benchmark from a fixture, with LibreOffice itself.

    make_deck.py SOURCE.ppt TARGET.ppt SLIDES

Opens SOURCE in a private headless LibreOffice, repeats its slides in turn (1, 2, ..., n, 1,
2, ...) until the deck holds SLIDES slides, and saves it as TARGET in the PowerPoint 97 format.
LibreOffice's own duplicate puts each copy right after its slide, so the slides are repeated in
the deck's flat XML form (.fodp) instead, which LibreOffice writes and reads back. Runs with
Debian's python3, which has the UNO binding (python3-uno).
"""
import copy
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


DRAW = 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0'
OFFICE = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
XML_ID = '{http://www.w3.org/XML/1998/namespace}id'


def repeat_in_turn(flat, count):
    """Appends copies of the deck's pages, in turn, to the flat XML deck until it has `count`,
    each copy with a name of its own and without the ids of the page it copies."""
    for prefix, uri in (ns for _, ns in ET.iterparse(flat, events=('start-ns',))):
        ET.register_namespace(prefix, uri)
    tree = ET.parse(flat)
    presentation = tree.getroot().find(f'{{{OFFICE}}}body/{{{OFFICE}}}presentation')
    pages = presentation.findall(f'{{{DRAW}}}page')
    if not pages or count < len(pages):
        sys.exit(f'make_deck: the deck has {len(pages)} slides, {count} asked')
    # New pages go after the last page, before what follows the pages (settings, say).
    at = list(presentation).index(pages[-1]) + 1
    for n in range(len(pages), count):
        page = copy.deepcopy(pages[n % len(pages)])
        page.set(f'{{{DRAW}}}name', f'page{n + 1}')
        for element in page.iter():
            for key in (XML_ID, f'{{{DRAW}}}id'):
                element.attrib.pop(key, None)
        presentation.insert(at, page)
        at += 1
    tree.write(flat, encoding='UTF-8', xml_declaration=True)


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
        flat = os.path.join(work, 'deck.fodp')
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(source)), '_blank', 0,
                                           (prop('Hidden', True),))
        doc.storeToURL(uno.systemPathToFileUrl(flat), (prop('FilterName', 'OpenDocument Presentation Flat XML'),))
        doc.close(True)
        repeat_in_turn(flat, count)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(flat), '_blank', 0, (prop('Hidden', True),))
        if doc.DrawPages.Count != count:
            sys.exit(f'make_deck: {doc.DrawPages.Count} slides read back, not {count}')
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
