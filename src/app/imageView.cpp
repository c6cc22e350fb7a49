#include "app/imageView.h"

#include <QPainter>
#include <QPixmap>

namespace app {

ImageView::ImageView(QWidget* parent) : QLabel(parent)
{
    setScaledContents(true);
    // The plot is far wider than the window; without this its pixel size would become
    // the window's minimum size and push the window off small screens.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ImageView::setImage(const QImage& image)
{
    image_ = image;
    if (image.isNull())
        clear();
    else
        setPixmap(QPixmap::fromImage(image));
}

void ImageView::paintEvent(QPaintEvent* event)
{
    if (image_.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel smooths scaled contents; the plot is shown with nearest-neighbour scaling.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(contentsRect(), image_);
}

} // namespace app
