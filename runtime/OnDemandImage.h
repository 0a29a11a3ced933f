#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace ivu {

// An image by name (as Images names them) whose pixels are decoded only when asked for and can
// be released at any time; its size is known from the file's header without decoding.
class OnDemandImage {
public:
    OnDemandImage() = default;
    explicit OnDemandImage(QString name) : myName(std::move(name)) { }

    const QString& name() const { return myName; }
    // The size, from the decoded pixels or else from the header; invalid when unreadable.
    QSize size() const;
    // The pixels, decoded first when not in memory; null when the image cannot be decoded
    // (failure() then says why; the next call tries again).
    const QImage& image();
    bool isDecoded() const { return !myImage.isNull(); }
    // Frees the pixels; the next image() decodes again.
    void release() { myImage = QImage(); }
    // Why the last decoding or size reading failed; empty after a success.
    const QString& failure() const { return myFailure; }

private:
    QString myName;
    QImage myImage;
    mutable QSize mySize;
    mutable QString myFailure;
};

} // namespace ivu
