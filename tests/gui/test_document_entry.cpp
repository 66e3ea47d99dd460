// A document and a PDF in the window's list: a document shows its page count
// after its path (the entry itself stays the path), the preview shows the
// first page of either, and a damaged document shows just its path.
#include "tests/gui/MainFormFixture.h"
#include "tests/packer/PackerTestKit.h"
#include "tests/support/PdfFiles.h"

#include <QCheckBox>
#include <QStyledItemDelegate>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class DocumentEntry : public MainFormFixture {
protected:
    QString shownText(int row) const
    {
        const auto* delegate = qobject_cast<QStyledItemDelegate*>(fileList()->itemDelegate());
        EXPECT_NE(delegate, nullptr);
        return delegate ? delegate->displayText(fileList()->item(row)->data(Qt::DisplayRole), QLocale()) : QString();
    }
    void click(int row)
    {
        QListWidget* list = fileList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    QSize shown() const { return preview->shownPicture().picture().size(); }

    TempDir files;
};

TEST_F(DocumentEntry, TheListShowsThePageCountAndThePreviewTheFirstPage)
{
    TempDir work;
    writePages(work.file(QStringLiteral("SLUS00594")), { pngBytes(480, 120), pngBytes(480, 480) });
    ASSERT_EQ(runPacker({ QStringLiteral("SLUS00594"), QStringLiteral("SLUS00594") }, work.path()).exitCode, 0);
    const QString document = files.file(QStringLiteral("old.DAT"));
    ASSERT_TRUE(QFile::copy(work.file(QStringLiteral("DOCUMENT.DAT")), document));
    const QString damaged = files.file(QStringLiteral("damaged.dat"));
    writeBytes(damaged, "no document");
    const QString pdf = files.file(QStringLiteral("manual.pdf"));
    writeBytes(pdf, pdfOf({ { QSizeF(300, 150), Qt::red }, { QSizeF(300, 300), Qt::blue } }));

    makeForm(true);
    form->addFiles({ document, damaged, pdf });
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
    EXPECT_EQ(listEntries(), (QStringList { document, damaged, pdf }));
    EXPECT_EQ(shownText(0), document + QStringLiteral(" (2 pages)"));
    EXPECT_EQ(shownText(1), damaged);
    EXPECT_EQ(shownText(2), pdf);

    control<QCheckBox>("PreviewCB")->setChecked(true);
    click(0);
    EXPECT_EQ(shown(), QSize(480, 120));
    click(2);
    EXPECT_EQ(shown(), QSize(480, 240));
}

} // namespace
