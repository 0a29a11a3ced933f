#include "runtime/OnDemandImage.h"

#include "runtime/Images.h"

namespace ivu {

QSize OnDemandImage::size() const
{
    if (!myImage.isNull())
        return myImage.size();
    if (!mySize.isValid())
        mySize = Images::imageSize(myName, &myFailure);
    return mySize;
}

const QImage& OnDemandImage::image()
{
    if (myImage.isNull()) {
        myImage = Images::image(myName, &myFailure);
        if (!myImage.isNull())
            mySize = myImage.size();
    }
    return myImage;
}

} // namespace ivu
