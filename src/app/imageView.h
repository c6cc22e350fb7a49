// The view of the trace plot in the "Plot" tab: shows one image stretched over the
// whole view (aspect ratio not kept), scaled pixel by pixel without smoothing, and
// gives back exactly the image it was given.
#pragma once

#include <QImage>
#include <QLabel>

namespace app {

class ImageView : public QLabel {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    // An empty image clears the view.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace app
