// The open dialog for pictures: Qt's own file dialog with a pane beside the
// list that shows the selected file through the picture loader.
#pragma once

#include <QFileDialog>

class QLabel;

namespace quorvel {

class PictureFileDialog : public QFileDialog {
    Q_OBJECT
public:
    PictureFileDialog(QWidget* parent, bool withPreview);

private:
    void showPreviewOf(const QString& path);
    QLabel* preview_ = nullptr;
};

} // namespace quorvel
