#pragma once

#include <QLabel>

namespace roamtrace {

// A plain-text line that wraps to at most a given number of lines and ends the last one in an
// ellipsis when the text needs more: a status or guidance line keeps its place on a small
// screen whatever it says. The whole text is its tool tip, and a tap on it says so (tapped).
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(int maxLines, QWidget* parent = nullptr);

    int maxLines() const { return myMaxLines; }
    // Whether the text as last drawn was shortened.
    bool isElided() const;
    // What the tool tip says whatever is drawn (the whole sentence of a brief line); empty: the
    // whole text when the line is cut.
    void setDetail(const QString& detail);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines drawn for a width: at most maxLines, the last elided when text is left over.
    QStringList linesFor(int width, bool* elided = nullptr) const;
    int heightForLines(int lines) const;

    int myMaxLines;
    QString myDetail;
};

} // namespace roamtrace
