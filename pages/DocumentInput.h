// A DOCUMENT.DAT as a list entry: its pages become pages of the new document
// unchanged, in order. It is read through the packer's own reader, which
// verifies all of it first, so a damaged document gives no page at all.
#pragma once

#include "pictures/Decoder.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

// An entry is a document when its extension in lower case is ".dat".
bool isDocumentEntry(const QString& path);

// The page count from the document's header alone (cheap); nothing when the
// header cannot be read or is damaged.
std::optional<int> documentPageCount(const QString& path);

// How the list shows an entry: a document as "PATH (N pages)", anything
// else (and a damaged document) as its path.
QString entryListText(const QString& path);

// Verifies the document, then hands its pages' bytes to `take` one by one,
// in order, each passing the packer's page check, with the fraction of the
// document done. Returns the reader's message, without taking a page, when
// the document is refused (without a leading "PATH: ", as whoever shows it
// names the entry); throws Error when it changes while it is read.
// `checked` is called after each page of the verifying pass (it may throw
// to stop a long one).
QString readDocumentPages(const QString& path, const std::function<void(QByteArray page, double fraction)>& take,
    const std::function<void()>& checked = {});

// The same for a document held in memory (an archive's member); the
// reader's messages name it `name` where they name it at all (like the
// messages about an entry, they leave out a leading name).
QString readDocumentPages(const QByteArray& bytes, const QString& name,
    const std::function<void(QByteArray page, double fraction)>& take, const std::function<void()>& checked = {});

// The document's first page as a picture, for the preview. Throws Error with
// the reader's message.
void loadDocumentFirstPage(Picture& target, const QString& path, const DrawSizeFn& drawSize = {});

// The picture the preview shows for a picture entry or a document.
void loadEntryPicture(Picture& target, const QString& path, const DrawSizeFn& drawSize = {});

} // namespace quorvel
