// Writes the program's icon as a PNG, for installing beside the program.
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "app/app_icon.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE FILE.png\n", argv[0]);
        return 2;
    }
    const int Size = std::atoi(argv[1]);
    if (Size <= 0 || !quorvath::DrawAppIcon(Size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
