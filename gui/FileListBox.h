// The list of source files. It reports selections made by the user (left
// click, a right click that moves the selection, arrow and page keys,
// type-ahead) and stays silent when the program changes the selection. A
// document entry shows its page count after its path.
#pragma once

#include <QListWidget>

namespace quorvel {

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

signals:
    void userSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quorvel
