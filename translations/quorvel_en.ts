<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>BuildSummary</name>
    <message>
        <source>%1 Seite</source>
        <translation>%1 page</translation>
    </message>
    <message>
        <source>%1 Seiten</source>
        <translation>%1 pages</translation>
    </message>
    <message>
        <source>das Dokument blieb in %1</source>
        <translation>the document stayed in %1</translation>
    </message>
    <message>
        <source>gespeichert unter %1</source>
        <translation>saved to %1</translation>
    </message>
    <message>
        <source>%1 Eintrag übersprungen</source>
        <translation>%1 entry skipped</translation>
    </message>
    <message>
        <source>%1 Einträge übersprungen</source>
        <translation>%1 entries skipped</translation>
    </message>
    <message>
        <source>%1 erstellt, %2; %3</source>
        <translation>%1 made, %2; %3</translation>
    </message>
</context>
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
    <name>EntryCollection</name>
    <message>
        <source>Keine gewöhnliche Datei.</source>
        <translation>Not a regular file.</translation>
    </message>
    <message>
        <source>... und %1 weitere</source>
        <translation>... and %1 more</translation>
    </message>
    <message>
        <source>Nur Dateien dieses Rechners können hinzugefügt werden.</source>
        <translation>Only files on this computer can be added.</translation>
    </message>
</context>
<context>
    <name>FileFilters</name>
    <message>
        <source>Quorvel-Listen (*.%1)</source>
        <translation>Quorvel Lists (*.%1)</translation>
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
    <message>
        <source>Sie ist keine gewöhnliche Datei.</source>
        <translation>It is not a regular file.</translation>
    </message>
    <message>
        <source>Sie ist nicht vorhanden.</source>
        <translation>It does not exist.</translation>
    </message>
    <message>
        <source>Der Zugriff ist nicht erlaubt.</source>
        <translation>Access is not permitted.</translation>
    </message>
    <message>
        <source>Sie ist ein Ordner.</source>
        <translation>It is a folder.</translation>
    </message>
    <message>
        <source>Der Datenträger ist voll.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>Der Datenträger ist schreibgeschützt.</source>
        <translation>The disk is read-only.</translation>
    </message>
    <message>
        <source>Sie ist zu groß.</source>
        <translation>It is too large.</translation>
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
    <message>
        <source>Dokumente</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>Archive (%1)</source>
        <translation>Archives (%1)</translation>
    </message>
</context>
<context>
    <name>PngDecoder</name>
    <message>
        <source>Keine PNG-Datei</source>
        <translation>Not a PNG file</translation>
    </message>
    <message>
        <source>Die Datei endet zu früh</source>
        <translation>unexpected end of file</translation>
    </message>
    <message>
        <source>Nicht genug Speicher</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>Diese Anordnung der Pixel wird nicht unterstützt</source>
        <translation>unsupported pixel layout</translation>
    </message>
    <message>
        <source>Die Datei wurde bei einer Umwandlung als Text beschädigt</source>
        <translation>PNG file corrupted by ASCII conversion</translation>
    </message>
    <message>
        <source>Prüfsummenfehler im Block %1</source>
        <translation>%1: CRC error</translation>
    </message>
    <message>
        <source>Beschädigte Daten (libpng: %1)</source>
        <translation>%1</translation>
    </message>
</context>
<context>
    <name>SkipTexts</name>
    <message>
        <source>übersprungen: %1: %2</source>
        <translation>skipped: %1: %2</translation>
    </message>
    <message>
        <source>Keine Seite wurde erstellt: Jeder Eintrag wurde übersprungen.</source>
        <translation>No page was made: every entry was skipped.</translation>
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
    <name>quorvel::PreparationMenu</name>
    <message>
        <source>Scans vorbereiten</source>
        <translation>Prepare Scans</translation>
    </message>
    <message>
        <source>Scan bereinigen</source>
        <translation>Clean Up Scan</translation>
    </message>
    <message>
        <source>Rechts drehen</source>
        <translation>Rotate Right</translation>
    </message>
    <message>
        <source>Links drehen</source>
        <translation>Rotate Left</translation>
    </message>
    <message>
        <source>Doppelseite teilen</source>
        <translation>Split Spread</translation>
    </message>
    <message>
        <source>Links nach rechts</source>
        <translation>Left to Right</translation>
    </message>
    <message>
        <source>Rechts nach links</source>
        <translation>Right to Left</translation>
    </message>
    <message>
        <source>Begradigen</source>
        <translation>Straighten</translation>
    </message>
    <message>
        <source>Ränder abschneiden</source>
        <translation>Trim Margins</translation>
    </message>
    <message>
        <source>An die Breite anpassen</source>
        <translation>Fit to Width</translation>
    </message>
    <message>
        <source>Zuschneiden...</source>
        <translation>Crop...</translation>
    </message>
    <message>
        <source>Vorbereitung zurücksetzen</source>
        <translation>Reset Preparation</translation>
    </message>
    <message>
        <source>Zuschneiden</source>
        <translation>Crop</translation>
    </message>
</context>
<context>
    <name>quorvel::ProjectSession</name>
    <message>
        <source>Die Änderungen an der Liste speichern?</source>
        <translation>Save the changes to the list?</translation>
    </message>
    <message>
        <source>Quorvel wurde zuletzt nicht normal beendet. Seine Liste zurückholen?</source>
        <translation>Quorvel did not close normally last time. Bring back its list?</translation>
    </message>
    <message>
        <source>Zurückholen</source>
        <translation>Bring Back</translation>
    </message>
</context>
<context>
    <name>quorvel::TMainForm</name>
    <message>
        <source>Die Optionen zeigen oder verbergen</source>
        <translation>Show or hide the options</translation>
    </message>
    <message>
        <source>Der erste Teil des Spielcodes</source>
        <translation>The first part of the game&apos;s code</translation>
    </message>
    <message>
        <source>Die fünf Ziffern des Spielcodes</source>
        <translation>The five digits of the game&apos;s code</translation>
    </message>
    <message>
        <source>Textdateien zur Liste hinzufügen; jede wird zu einer oder mehreren Seiten (Strg+T)</source>
        <translation>Add text files to the list; each becomes one or more pages (Ctrl+T)</translation>
    </message>
    <message>
        <source>Die ausgewählten Einträge aus der Liste entfernen (Entf)</source>
        <translation>Remove the selected entries from the list (Del)</translation>
    </message>
    <message>
        <source>Bilder zur Liste hinzufügen; Dateien können auch auf sie gezogen werden (Einfg oder Strg+I)</source>
        <translation>Add pictures to the list; files can also be dropped on it (Insert or Ctrl+I)</translation>
    </message>
    <message>
        <source>Das Dokument aus der Liste erstellen und wählen, wo es gespeichert wird (Strg+Eingabe)</source>
        <translation>Make the document from the list and choose where to save it (Ctrl+Return)</translation>
    </message>
    <message>
        <source>Das Benutzerhandbuch öffnen (F1)</source>
        <translation>Open the user guide (F1)</translation>
    </message>
    <message>
        <source>Die Einträge werden in dieser Reihenfolge zu Seiten; Ziehen oder Strg+Auf/Ab verschiebt sie</source>
        <translation>Entries become pages in this order; drag to reorder, Ctrl+Up/Down moves</translation>
    </message>
    <message>
        <source>Das ausgewählte Bild im Vorschaufenster zeigen</source>
        <translation>Show the selected picture in the preview window</translation>
    </message>
    <message>
        <source>Die Kompressionsstufe der Seiten, 1 (schnell) bis 9 (klein)</source>
        <translation>Compression level of the pages, 1 (fast) to 9 (small)</translation>
    </message>
    <message>
        <source>Die Schrift der Textseiten</source>
        <translation>The font of text pages</translation>
    </message>
    <message>
        <source>Die Hintergrundfarbe der Textseiten</source>
        <translation>The background colour of text pages</translation>
    </message>
    <message>
        <source>Die Höhe einer Textseite in Pixeln</source>
        <translation>The height of a text page in pixels</translation>
    </message>
    <message>
        <source>Den Namen der Textdatei oben auf ihre erste Seite schreiben</source>
        <translation>Print the text file&apos;s name at the top of its first page</translation>
    </message>
    <message>
        <source>Der Ordner, in dem sich der Bilderdialog öffnet</source>
        <translation>The folder the picture dialog opens in</translation>
    </message>
    <message>
        <source>Der Ordner, in dem sich der Textdateidialog öffnet</source>
        <translation>The folder the text file dialog opens in</translation>
    </message>
    <message>
        <source>Der Ordner, in dem sich der Speicherdialog öffnet</source>
        <translation>The folder the save dialog opens in</translation>
    </message>
    <message>
        <source>Zurück zu den Startwerten; löscht die gespeicherten Einstellungen</source>
        <translation>Back to the start values; deletes the saved settings</translation>
    </message>
    <message>
        <source>Diese Optionen für den nächsten Start behalten</source>
        <translation>Keep these options for the next start</translation>
    </message>
    <message>
        <source>Nach oben</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>Nach unten</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>Dokument ansehen...</source>
        <translation>View Document...</translation>
    </message>
    <message>
        <source>Letztes Dokument ansehen</source>
        <translation>View Last Document</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Wiederholen</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Liste öffnen...</source>
        <translation>Open List...</translation>
    </message>
    <message>
        <source>Liste speichern</source>
        <translation>Save List</translation>
    </message>
    <message>
        <source>Liste speichern unter...</source>
        <translation>Save List As...</translation>
    </message>
    <message>
        <source>Benutzerhandbuch</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>Quorvel-Benutzerhandbuch</source>
        <translation>Quorvel user guide</translation>
    </message>
    <message>
        <source>Kein Programm zum Anzeigen des Handbuchs gefunden; das Handbuch ist %1</source>
        <translation>No program to show the guide was found; the guide is %1</translation>
    </message>
    <message>
        <source>Die Erstellung abbrechen?</source>
        <translation>Cancel the build?</translation>
    </message>
    <message>
        <source>Wird abgebrochen...</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>Warten auf eine andere Erstellung...</source>
        <translation>Waiting for another build...</translation>
    </message>
    <message>
        <source>Dokumente (*.dat)</source>
        <translation>Documents (*.dat)</translation>
    </message>
    <message>
        <source>Hinzufügen</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Verschieben</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Liste leeren</source>
        <translation>Clear List</translation>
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
