// The list's least-recently-used cache of numbered blocks on its own.
#include "store/InvoiceListPageCache.h"

#include <QList>
#include <QString>
#include <QTest>
#include <vector>

using medrova::store::PageCache;

namespace {

QList<int> numbers(const PageCache<QString> &cache)
{
    QList<int> result;
    for (const auto &[number, block] : cache)
        result << number;
    return result;
}

QList<int> recency(const PageCache<QString> &cache)
{
    const std::list<int> order = cache.recencyOrder();
    return QList<int>(order.begin(), order.end());
}

} // namespace

class TestPageCache : public QObject
{
    Q_OBJECT

private slots:
    void evictsTheLeastRecentlyUsed();
    void findDoesNotCountAsUse();
    void replacingKeepsOneBlock();
    void handlerSeesTheLeavingBlockAndMayLookUp();
    void removeAndClear();
    void capacityOfOne();
};

void TestPageCache::evictsTheLeastRecentlyUsed()
{
    std::vector<std::pair<int, QString>> evicted;
    PageCache<QString> cache(3, [&](int number, const QString &block) { evicted.emplace_back(number, block); });
    QCOMPARE(cache.capacity(), 3);
    QVERIFY(cache.isEmpty());
    cache.put(10, "ten");
    cache.put(2, "two");
    cache.put(7, "seven");
    QCOMPARE(cache.size(), 3);
    QVERIFY(evicted.empty());
    // Iteration in number order, whatever the order of use.
    QCOMPARE(numbers(cache), (QList<int>{2, 7, 10}));
    QCOMPARE(recency(cache), (QList<int>{7, 2, 10}));

    // Using 10 makes 2 the oldest: it leaves for the fourth block.
    QCOMPARE(*cache.use(10), QString("ten"));
    cache.put(5, "five");
    QCOMPARE(cache.size(), 3);
    QCOMPARE(evicted.size(), size_t(1));
    QCOMPARE(evicted[0].first, 2);
    QCOMPARE(evicted[0].second, QString("two"));
    QVERIFY(!cache.contains(2));
    QVERIFY(!cache.use(2));
    QCOMPARE(numbers(cache), (QList<int>{5, 7, 10}));
    QCOMPARE(recency(cache), (QList<int>{5, 10, 7}));

    // Iterating is no use either: 7 goes next.
    for (const auto &[number, block] : cache)
        Q_UNUSED(block);
    cache.put(1, "one");
    QCOMPARE(evicted.back().first, 7);
    QCOMPARE(numbers(cache), (QList<int>{1, 5, 10}));
}

void TestPageCache::findDoesNotCountAsUse()
{
    PageCache<QString> cache(2);
    cache.put(1, "a");
    cache.put(2, "b");
    QCOMPARE(*cache.find(1), QString("a"));
    const PageCache<QString> &constant = cache;
    QCOMPARE(*constant.find(1), QString("a"));
    QVERIFY(!constant.find(3));
    // Found but not used: 1 is still the oldest.
    *cache.find(1) = "A";
    cache.put(3, "c");
    QVERIFY(!cache.contains(1));
    QCOMPARE(numbers(cache), (QList<int>{2, 3}));
}

void TestPageCache::replacingKeepsOneBlock()
{
    int evictions = 0;
    PageCache<QString> cache(2, [&](int, const QString &) { ++evictions; });
    cache.put(1, "a");
    cache.put(2, "b");
    // Storing under a held number replaces it and makes it the newest.
    QCOMPARE(cache.put(1, "A"), QString("A"));
    QCOMPARE(cache.size(), 2);
    QCOMPARE(evictions, 0);
    QCOMPARE(recency(cache), (QList<int>{1, 2}));
    cache.put(3, "c");
    QCOMPARE(evictions, 1);
    QCOMPARE(numbers(cache), (QList<int>{1, 3}));
    QCOMPARE(*cache.find(1), QString("A"));
}

void TestPageCache::handlerSeesTheLeavingBlockAndMayLookUp()
{
    // The list's handler reads the leaving page (to keep the IDs of selected
    // rows) and thereby uses it: it leaves all the same, and no other block.
    PageCache<QString> *self = nullptr;
    QStringList seen;
    PageCache<QString> cache(2, [&](int number, const QString &block) {
        seen << block;
        QCOMPARE(*self->use(number), block);
    });
    self = &cache;
    cache.put(1, "a");
    cache.put(2, "b");
    cache.put(3, "c");
    QCOMPARE(seen, QStringList{"a"});
    QCOMPARE(numbers(cache), (QList<int>{2, 3}));
    QCOMPARE(recency(cache), (QList<int>{3, 2}));
    cache.put(4, "d");
    QCOMPARE(seen, (QStringList{"a", "b"}));
    QCOMPARE(numbers(cache), (QList<int>{3, 4}));
}

void TestPageCache::removeAndClear()
{
    PageCache<QString> cache(3);
    cache.put(1, "a");
    cache.put(2, "b");
    cache.remove(1);
    cache.remove(9); // not held: nothing
    QCOMPARE(numbers(cache), QList<int>{2});
    QCOMPARE(recency(cache), QList<int>{2});
    cache.clear();
    QVERIFY(cache.isEmpty());
    QVERIFY(recency(cache).isEmpty());
    QVERIFY(cache.begin() == cache.end());
    // Usable again after clearing.
    cache.put(5, "e");
    QCOMPARE(*cache.use(5), QString("e"));
}

void TestPageCache::capacityOfOne()
{
    PageCache<QString> cache(0); // taken as one
    QCOMPARE(cache.capacity(), 1);
    cache.put(1, "a");
    cache.put(2, "b");
    QCOMPARE(numbers(cache), QList<int>{2});
    QCOMPARE(*cache.use(2), QString("b"));
}

QTEST_GUILESS_MAIN(TestPageCache)
#include "tst_invoicelistpagecache.moc"
