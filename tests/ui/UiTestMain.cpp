// The main of the toolkit's tests: one application object on the offscreen
// platform for the whole run, as the program has one.
#include "ui/SApp.h"

#include <gtest/gtest.h>

#include <QDir>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    SOUI::SApplication app(argc, argv, QStringLiteral("SOUIHOST"), QDir::currentPath());
    return RUN_ALL_TESTS();
}
