#pragma once
// A least-recently-used cache of numbered blocks: the invoice list keeps its
// pages of rows and its chunks of IDs in two of them. At most capacity()
// blocks are held; storing one more drops the block used longest ago, after
// telling the eviction handler (the list keeps the IDs of rows that the
// selection still refers to).
//
// Iteration visits the blocks in the order of their numbers and does not
// count as use.
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <utility>

namespace medrova::store {

template<typename Block>
class PageCache
{
    struct Entry
    {
        Block block;
        std::list<int>::iterator recency; // place in m_order
    };
    using Map = std::map<int, Entry>;

public:
    // Called with the number and the block just before the block is dropped
    // to make room. It may look blocks up (also the one leaving), but must not
    // store or remove any.
    using EvictHandler = std::function<void(int number, const Block &block)>;

    explicit PageCache(int capacity, EvictHandler onEvict = {})
        : m_capacity(capacity < 1 ? 1 : capacity)
        , m_onEvict(std::move(onEvict))
    {
    }
    PageCache(const PageCache &) = delete;
    PageCache &operator=(const PageCache &) = delete;

    int capacity() const { return m_capacity; }
    int size() const { return int(m_blocks.size()); }
    bool isEmpty() const { return m_blocks.empty(); }
    bool contains(int number) const { return m_blocks.count(number) != 0; }

    // The block, marked as used just now; nullptr when it is not held.
    Block *use(int number)
    {
        const auto it = m_blocks.find(number);
        if (it == m_blocks.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second.recency);
        return &it->second.block;
    }

    // The block without marking it as used; nullptr when it is not held.
    Block *find(int number)
    {
        const auto it = m_blocks.find(number);
        return it == m_blocks.end() ? nullptr : &it->second.block;
    }
    const Block *find(int number) const
    {
        const auto it = m_blocks.find(number);
        return it == m_blocks.end() ? nullptr : &it->second.block;
    }

    // Stores the block under its number (replacing one held there) as the
    // most recently used, then drops the least recently used beyond the
    // capacity (never the one just stored).
    Block &put(int number, Block block)
    {
        auto it = m_blocks.find(number);
        if (it != m_blocks.end()) {
            it->second.block = std::move(block);
            m_order.splice(m_order.begin(), m_order, it->second.recency);
        } else {
            m_order.push_front(number);
            it = m_blocks.emplace(number, Entry{std::move(block), m_order.begin()}).first;
        }
        while (int(m_blocks.size()) > m_capacity)
            evictOldest();
        return it->second.block;
    }

    void remove(int number)
    {
        const auto it = m_blocks.find(number);
        if (it == m_blocks.end())
            return;
        m_order.erase(it->second.recency);
        m_blocks.erase(it);
    }

    void clear()
    {
        m_blocks.clear();
        m_order.clear();
    }

    // Numbers from the most to the least recently used.
    std::list<int> recencyOrder() const { return m_order; }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<int, const Block &>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        explicit const_iterator(typename Map::const_iterator it)
            : m_it(it)
        {
        }
        value_type operator*() const { return {m_it->first, m_it->second.block}; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_it;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }
        bool operator!=(const const_iterator &other) const { return m_it != other.m_it; }

    private:
        typename Map::const_iterator m_it;
    };

    const_iterator begin() const { return const_iterator(m_blocks.cbegin()); }
    const_iterator end() const { return const_iterator(m_blocks.cend()); }

private:
    void evictOldest()
    {
        const int number = m_order.back();
        if (m_onEvict)
            m_onEvict(number, m_blocks.at(number).block);
        // The handler may have used the block: it still leaves, found by number.
        remove(number);
    }

    int m_capacity;
    EvictHandler m_onEvict;
    Map m_blocks;
    std::list<int> m_order; // most recently used first
};

} // namespace medrova::store
