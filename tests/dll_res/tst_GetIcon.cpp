// SPDX-License-Identifier: GPL-3.0-or-later
#include "dll_res/GetIcon.h"
#include "dll_res/Globe.h"
#include "platform/desktop/Icon.h"

#include <QImage>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

using platform::destroyedIconCount;
using platform::DestroyIcon;

namespace {

// Owns a handle the way the program does: freed with DestroyIcon.
struct Handle {
    QImage* icon;
    explicit Handle(QImage* icon) : icon(icon) {}
    ~Handle() { DestroyIcon(icon); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// The name in a heap block of exactly its own length, so ASan sees any read beyond it.
std::unique_ptr<char[]> exactBuffer(const QByteArray& bytes) {
    // No terminator is added, so a caller that wants the null in the block has to count it in
    // `bytes`.
    auto buffer = std::make_unique<char[]>(std::size_t(bytes.size()));
    std::memcpy(buffer.get(), bytes.constData(), std::size_t(bytes.size()));
    return buffer;
}

} // namespace

// The tests ask GetIcon for a picture by name and check its pixels, who owns the handle, or that
// the name is refused. Where it matters how far the name is read, the name lies in a heap block of
// exactly its length.
class TestGetIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eightDistinctGlobes() {
        std::vector<QImage> pictures;
        for (int n = 1; n <= 8; ++n) {
            const QByteArray name = "ICON_" + QByteArray::number(n);
            const Handle handle(GetIcon(name.constData()));
            QVERIFY2(handle.icon, name.constData());
            const QImage& picture = *handle.icon;
            QCOMPARE(picture.size(), QSize(32, 32));
            QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
            // Alpha 0 in the corners together with 255 near the middle rules out both an empty
            // picture and a filled square.
            for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
                QCOMPARE(qAlpha(picture.pixel(corner)), 0);
            QCOMPARE(qAlpha(picture.pixel(16, 16)), 255);
            // Over the eight passes this makes 0 + 1 + ... + 7 = 28 comparisons, so each pair is
            // checked once.
            for (const QImage& earlier : pictures)
                QVERIFY2(picture != earlier, name.constData());
            // The copy keeps its pixels after `handle` frees the original at the end of this pass.
            pictures.push_back(picture);
        }
    }

    // The pictures the library holds are the globe's drawing, frame by frame, pixel for pixel.
    void thePicturesAreTheGlobesDrawing() {
        for (int n = 1; n <= 8; ++n) {
            const QByteArray name = "ICON_" + QByteArray::number(n);
            const Handle handle(GetIcon(name.constData()));
            QVERIFY2(handle.icon, name.constData());
            // Frames count from 0 and names from 1: ICON_1 is drawGlobe(0), ICON_8 is
            // drawGlobe(7).
            QVERIFY2(*handle.icon == dll_res::drawGlobe(n - 1), name.constData());
        }
    }

    // A picture handed out and drawn on leaves the library's own as it was.
    void aPictureDrawnOnIsTheCallersAlone() {
        const Handle first(GetIcon("ICON_2"));
        first.icon->fill(Qt::red);
        const Handle second(GetIcon("ICON_2"));
        QVERIFY(*second.icon == dll_res::drawGlobe(1));
    }

    void everyCallHandsOutANewHandle() {
        const Handle first(GetIcon("ICON_3"));
        const Handle second(GetIcon("ICON_3"));
        QVERIFY(first.icon && second.icon);
        // Both handles are still alive here; had the first been freed, its address could have come
        // back for the second.
        QVERIFY(first.icon != second.icon);
        QCOMPARE(*first.icon, *second.icon);
        // A caller that paints on its own picture must not change what the next caller gets.
        first.icon->fill(Qt::red);
        const Handle third(GetIcon("ICON_3"));
        // `second` was taken before the painting and `third` after it, so neither a picture
        // already handed out nor a later one may turn red.
        QCOMPARE(*third.icon, *second.icon);
    }

    // The rows are near misses for a looser lookup: ICON_01 would pass if the number were parsed,
    // ICON_10 if a matching prefix were enough.
    void otherNamesGiveNoIcon_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("ICON_0") << QByteArray("ICON_0");
        QTest::newRow("ICON_9") << QByteArray("ICON_9");
        QTest::newRow("ICON_01") << QByteArray("ICON_01");
        QTest::newRow("ICON_10") << QByteArray("ICON_10");
        QTest::newRow("lower case") << QByteArray("icon_1");
        QTest::newRow("trailing letter") << QByteArray("ICON_1x");
        QTest::newRow("trailing blank") << QByteArray("ICON_1 ");
        QTest::newRow("leading blank") << QByteArray(" ICON_1");
        QTest::newRow("prefix only") << QByteArray("ICON_");
        QTest::newRow("no underscore") << QByteArray("ICON1");
        QTest::newRow("minus") << QByteArray("ICON_-1");
        QTest::newRow("high byte") << QByteArray("ICON_\xb9");
    }
    void otherNamesGiveNoIcon() {
        QFETCH(QByteArray, name);
        // The extra byte is the null that QByteArray keeps behind its data, so the empty name
        // becomes a block of one byte.
        const auto buffer = exactBuffer(QByteArray(name.constData(), name.size() + 1));
        QCOMPARE(GetIcon(buffer.get()), nullptr);
    }

    void nullGivesNoIcon() { QCOMPARE(GetIcon(nullptr), nullptr); }

    void readsNoFurtherThanItNeeds_data() {
        QTest::addColumn<QByteArray>("bytes"); // exactly these, no terminating null
        QTest::newRow("long run of letters") << QByteArray(4096, 'I');
        // The first six bytes are a valid name, but index 6 holds '1' instead of the null, so it
        // must be refused.
        QTest::newRow("name followed by more") << QByteArray("ICON_1") + QByteArray(200, '1');
        // The last byte is at index 6, so the refusal has to come without a read at index 7.
        QTest::newRow("seven bytes") << QByteArray("ICON_12");
        QTest::newRow("mismatch at the first byte") << QByteArray("X");
    }
    void readsNoFurtherThanItNeeds() {
        QFETCH(QByteArray, bytes);
        const auto buffer = exactBuffer(bytes);
        QCOMPARE(GetIcon(buffer.get()), nullptr);
    }

    void theProgramsBufferWorks() {
        // As the program calls it: the name and its null at the start of an 80-byte buffer.
        char buffer[80];
        // Non-zero bytes behind the name show that the lookup stops at the null.
        std::memset(buffer, 'Z', sizeof buffer);
        std::memcpy(buffer, "ICON_8", 7);
        const Handle handle(GetIcon(buffer));
        QVERIFY(handle.icon);
        const auto exact = exactBuffer(QByteArray("ICON_8", 7));
        const Handle fromExact(GetIcon(exact.get()));
        QCOMPARE(*fromExact.icon, *handle.icon);
    }

    void destroyIconFreesTheHandle() {
        // Handles of other tests are freed through DestroyIcon too, so the difference is compared,
        // not the count itself.
        const int before = destroyedIconCount();
        for (int step = 0; step < 16; ++step)
            DestroyIcon(GetIcon(step % 2 ? "ICON_2" : "ICON_7"));
        // ICON_9 gives null, and the expected 16 holds only if destroying null is not counted.
        DestroyIcon(GetIcon("ICON_9"));
        QCOMPARE(destroyedIconCount() - before, 16);
    }
};

QTEST_GUILESS_MAIN(TestGetIcon)
#include "tst_GetIcon.moc"
