#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // QImage's PNG encoder and QPainter want an application object.
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
