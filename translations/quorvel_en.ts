<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>Dialogs</name>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Bestätigung</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>&amp;Ja</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Nein</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FileIO</name>
    <message>
        <source>Datei %1 kann nicht geöffnet werden. %2</source>
        <translation>Cannot open the file %1. %2</translation>
    </message>
    <message>
        <source>Datei %1 kann nicht geschrieben werden. %2</source>
        <translation>Cannot write the file %1. %2</translation>
    </message>
    <message>
        <source>%1 kann nicht nach %2 verschoben werden. %3</source>
        <translation>Cannot move %1 to %2. %3</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>In %1 kann nicht geschrieben werden</source>
        <translation>Cannot write to %1</translation>
    </message>
    <message>
        <source>Die Datei ist zu groß (über %1 MiB) und bleibt unverändert</source>
        <translation>The file is too large (over %1 MiB) and stays unchanged</translation>
    </message>
    <message>
        <source>Die Datei ist in UTF-16 gespeichert; nur 8-Bit-Text kann geändert werden, sie bleibt unverändert</source>
        <translation>The file is stored in UTF-16; only 8-bit text can be changed, so it stays unchanged</translation>
    </message>
</context>
<context>
    <name>PictureLoader</name>
    <message>
        <source>Metadateien</source>
        <translation>Metafiles</translation>
    </message>
    <message>
        <source>Erweiterte Metadateien</source>
        <translation>Enhanced Metafiles</translation>
    </message>
    <message>
        <source>Symbole</source>
        <translation>Icons</translation>
    </message>
    <message>
        <source>Bitmaps</source>
        <translation>Bitmaps</translation>
    </message>
    <message>
        <source>JPEG-Grafikdatei</source>
        <translation>JPEG Image File</translation>
    </message>
    <message>
        <source>TIFF-Grafikdatei</source>
        <translation>TIFF Image File</translation>
    </message>
    <message>
        <source>WebP-Grafikdatei</source>
        <translation>WebP Image File</translation>
    </message>
    <message>
        <source>Alle (%1)</source>
        <translation>All (%1)</translation>
    </message>
    <message>
        <source>Unbekannte Bilddateierweiterung (.%1)</source>
        <translation>Unknown picture file extension (.%1)</translation>
    </message>
</context>
<context>
    <name>TextFont</name>
    <message>
        <source>Die Schriftgröße %1 ist für Textseiten von %2 Pixel Höhe zu groß; verwendet wird %3.</source>
        <translation>The font size %1 is too large for text pages %2 pixels high; %3 is used.</translation>
    </message>
</context>
<context>
    <name>Utf8Hint</name>
    <message>
        <source>%1 wird als UTF-8 gelesen</source>
        <translation>%1 is read as UTF-8</translation>
    </message>
</context>
</TS>
