// Writes a folder of camera-like JPEG photos for timing the similar-photos comparison.
//
// Each photo is width × height pixels (default 4000 × 3000) of a drawn scene with a little
// sensor-like noise, saved at quality 90 with EXIF data as a camera writes it: make, model,
// capture date and a 160 × 120 JPEG thumbnail (none with --no-thumbnail: many real photos have no
// usable one, and then every thumbnail is decoded from the photo itself). Photos come in scenes of
// 1 to 4 shots a couple of seconds apart, each shot of a scene slightly changed (a shape moved, the
// light a little different), so the comparison finds groups; scenes are half a minute apart, and
// every 25th scene starts an hour later.
//
// Usage: make_photo_set <folder> [--count N] [--width W] [--height H] [--seed S] [--threads T]
//                       [--no-thumbnail]
// Run: cmake --preset bench && cmake --build --preset bench &&
//      build/bench/bench/make_photo_set /tmp/photoset --count 2000
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <QColor>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>

#include "benchusage.h"
#include "support/fixtureimages.h"

namespace {

struct Shape {
    QRectF rect;  // in fractions of the picture
    QColor color;
    bool ellipse = false;
};

struct Scene {
    QColor top;
    QColor bottom;
    std::vector<Shape> shapes;
};

QColor randomColor(std::mt19937 &random) {
    std::uniform_int_distribution<int> channel(0, 255);
    return QColor(channel(random), channel(random), channel(random));
}

Scene makeScene(std::mt19937 &random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Scene scene;
    scene.top = randomColor(random);
    scene.bottom = randomColor(random);
    const int count = 6 + int(random() % 10);
    for (int i = 0; i < count; ++i) {
        const double w = 0.05 + 0.35 * unit(random);
        const double h = 0.05 + 0.35 * unit(random);
        scene.shapes.push_back({QRectF(unit(random) * (1 - w), unit(random) * (1 - h), w, h),
                                randomColor(random), random() % 2 == 0});
    }
    return scene;
}

// The scene as shot number `shot`: from the second shot on, one shape has moved a little and the
// exposure differs slightly.
QImage renderShot(const Scene &scene, int shot, int width, int height, quint32 noiseSeed) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    const int light = shot * 3;
    gradient.setColorAt(0, scene.top.lighter(100 + light));
    gradient.setColorAt(1, scene.bottom.lighter(100 + light));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < scene.shapes.size(); ++i) {
        const Shape &shape = scene.shapes[i];
        QRectF rect(shape.rect.x() * width, shape.rect.y() * height, shape.rect.width() * width,
                    shape.rect.height() * height);
        if (shot > 0 && i == std::size_t(shot) % scene.shapes.size())
            rect.translate(width * 0.01 * shot, height * 0.005 * shot);
        painter.setBrush(shape.color.lighter(100 + light));
        if (shape.ellipse)
            painter.drawEllipse(rect);
        else
            painter.drawRect(rect);
    }
    painter.end();

    // Faint noise, so that the files are about as large as a camera's.
    quint32 state = noiseSeed | 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int n = int(state & 7) - 3;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

// The JPEG of `image` with a camera's EXIF data and, when asked, a 160 × 120 thumbnail.
QByteArray cameraJPEG(const QImage &image, const QDateTime &captured, bool withThumbnail) {
    fixtureimages::ExifOptions exif;
    exif.make = QStringLiteral("Dupehound Bench");
    exif.model = QStringLiteral("Generated Camera");
    exif.orientation = 1;
    exif.captured = captured;
    exif.pixelDimensions = true;
    if (withThumbnail)
        exif.thumbnail = image.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    exif.thumbnailQuality = 80;
    return fixtureimages::jpegWithExif(image, exif);
}

struct Photo {
    int scene = 0;
    int shot = 0;
    QDateTime captured;
};

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes camera-like JPEG photos."));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where to write."));
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Photos."),
                                         QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Pixels."),
                                         QStringLiteral("w"), QStringLiteral("4000"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Pixels."),
                                          QStringLiteral("h"), QStringLiteral("3000"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                        QStringLiteral("s"), QStringLiteral("1"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Writers."),
                                           QStringLiteral("t"),
                                           QString::number(QThread::idealThreadCount()));
    const QCommandLineOption noThumbnailOption(QStringLiteral("no-thumbnail"),
                                               QStringLiteral("Store no EXIF thumbnail."));
    parser.addOptions(
        {countOption, widthOption, heightOption, seedOption, threadsOption, noThumbnailOption});
    if (const auto answer = benchusage::answerCommandLine(parser, app.arguments())) return *answer;
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);

    const QString folder = parser.positionalArguments().constFirst();
    const int count = parser.value(countOption).toInt();
    const int width = parser.value(widthOption).toInt();
    const int height = parser.value(heightOption).toInt();
    const int threads = std::max(1, parser.value(threadsOption).toInt());
    const bool withThumbnail = !parser.isSet(noThumbnailOption);
    if (!QDir().mkpath(folder) || count <= 0 || width < 160 || height < 120) parser.showHelp(2);

    std::mt19937 random(parser.value(seedOption).toUInt());
    std::vector<Scene> scenes;
    std::vector<Photo> photos;
    QDateTime clock(QDate(2014, 6, 1), QTime(9, 0), Qt::UTC);
    while (int(photos.size()) < count) {
        scenes.push_back(makeScene(random));
        const int scene = int(scenes.size()) - 1;
        if (scene % 25 == 0 && scene != 0) clock = clock.addSecs(3600);
        clock = clock.addSecs(30);
        const int shots = 1 + int(random() % 4);
        for (int shot = 0; shot < shots && int(photos.size()) < count; ++shot)
            photos.push_back({scene, shot, clock.addSecs(2 * shot)});
    }

    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                const Photo &photo = photos[std::size_t(i)];
                const QImage image = renderShot(scenes[std::size_t(photo.scene)], photo.shot, width,
                                                height, quint32(i) * 2654435761u);
                const QByteArray bytes = cameraJPEG(image, photo.captured, withThumbnail);
                QFile out(QDir(folder).filePath(
                    QStringLiteral("DSC_%1.JPG").arg(i, 5, 10, QLatin1Char('0'))));
                if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) ||
                    out.write(bytes) != bytes.size())
                    ++failures;
            }
        });
    }
    for (std::thread &worker : workers) worker.join();
    std::fprintf(stderr, "%d photos in %zu scenes written to %s (%d failed)\n", count,
                 scenes.size(), qPrintable(folder), failures.load());
    return failures.load() == 0 ? 0 : 1;
}
