#pragma once

// Graphs with keyed edges and per-edge / per-node data, undirected or directed,
// simple or multi. Everything that can be enumerated comes out in insertion
// order: nodes in the order they were added, each node's neighbours in the
// order the first edge to them was added, parallel edges in the order of their
// keys' insertion. Algorithms whose answer depends on that order are therefore
// deterministic; no hash order ever reaches a result.
//
// Nodes are identified by value; internally each node has an index, stable
// while the node lives, which the algorithms use. Nodes that can be hashed
// (anything with a standard hash, and pairs of such, like the coordinate pairs
// of the fills) are found through a hash table; others need operator< and an
// ordered map. The table is only ever searched, never enumerated.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvanell::graph {

class GraphError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NoData {
    bool operator==(const NoData&) const = default;
};

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

namespace detail {

template <class T, class = void>
struct has_std_hash : std::false_type {};
template <class T>
struct has_std_hash<T, std::void_t<decltype(std::hash<T>{}(std::declval<const T&>()))>> : std::true_type {};

// Coordinates are hashed by their bits (0 and -0 alike, as they compare equal),
// spread by a multiply-xorshift: far cheaper than hashing their bytes.
inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}
template <class T>
std::uint64_t hash_one(const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
        double d = v == 0 ? 0.0 : static_cast<double>(v);
        return mix(std::bit_cast<std::uint64_t>(d));
    } else {
        return mix(static_cast<std::uint64_t>(std::hash<T>{}(v)));
    }
}

template <class T>
struct NodeHash {
    static constexpr bool enabled = has_std_hash<T>::value;
    std::size_t operator()(const T& n) const { return static_cast<std::size_t>(hash_one(n)); }
};
template <class A, class B>
struct NodeHash<std::pair<A, B>> {
    static constexpr bool enabled = has_std_hash<A>::value && has_std_hash<B>::value;
    std::size_t operator()(const std::pair<A, B>& n) const {
        return static_cast<std::size_t>(hash_one(n.first) ^ (hash_one(n.second) * 0x9e3779b97f4a7c15ULL));
    }
};

// Node -> index, open-addressed with linear probing: a lookup reads one or two adjacent
// slots, where a node-based map chases a pointer per entry. The table is at most half full.
template <class Node>
class FlatIndex {
public:
    std::size_t find(const Node& n) const {
        if (slots_.empty()) return npos;
        for (std::size_t i = home(n);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.value == npos) return npos;
            if (s.key == n) return s.value;
        }
    }
    // `n` is not in the index.
    void insert(const Node& n, std::size_t value) {
        if (2 * (size_ + 1) > slots_.size()) rehash(std::max<std::size_t>(16, 2 * slots_.size()));
        place(n, value);
        ++size_;
    }
    void erase(const Node& n) {
        if (slots_.empty()) return;
        std::size_t i = home(n);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].value == npos) return;
            if (slots_[i].key == n) break;
        }
        // Entries after the hole move back into it unless that would put them before their home.
        for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            if (slots_[j].value == npos) break;
            const std::size_t h = home(slots_[j].key);
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = std::move(slots_[j]);
                i = j;
            }
        }
        slots_[i] = Slot{};
        --size_;
    }
    void reserve(std::size_t n) {
        std::size_t want = 16;
        while (want < 2 * n) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

private:
    struct Slot {
        Node key{};
        std::size_t value = npos;
    };
    std::size_t home(const Node& n) const { return NodeHash<Node>{}(n)&mask_; }
    void place(const Node& n, std::size_t value) {
        std::size_t i = home(n);
        while (slots_[i].value != npos) i = (i + 1) & mask_;
        slots_[i] = Slot{n, value};
    }
    void rehash(std::size_t count) {
        std::vector<Slot> old(count);
        old.swap(slots_);
        mask_ = count - 1;
        for (Slot& s : old)
            if (s.value != npos) place(s.key, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

// The same for nodes without a hash.
template <class Node>
class OrderedIndex {
public:
    std::size_t find(const Node& n) const {
        auto it = map_.find(n);
        return it == map_.end() ? npos : it->second;
    }
    void insert(const Node& n, std::size_t value) { map_.emplace(n, value); }
    void erase(const Node& n) { map_.erase(n); }
    void reserve(std::size_t) {}

private:
    std::map<Node, std::size_t> map_;
};

template <class Node>
using NodeIndex = std::conditional_t<NodeHash<Node>::enabled, FlatIndex<Node>, OrderedIndex<Node>>;

// The edge ids between one node and one neighbour. Nearly every pair of nodes
// has one or two edges between them, so those live inline and a graph of
// many edges does not allocate per edge. The inline ids share their room with
// the pointer to a longer list, so that a neighbour entry takes 32 bytes.
class EdgeList {
public:
    EdgeList() = default;
    EdgeList(std::initializer_list<std::size_t> ids) {
        for (std::size_t e : ids) push_back(e);
    }
    EdgeList(const EdgeList& o) { assign(o); }
    EdgeList& operator=(const EdgeList& o) {
        if (this != &o) {
            size_ = 0;
            assign(o);
        }
        return *this;
    }
    EdgeList(EdgeList&& o) noexcept { take(o); }
    EdgeList& operator=(EdgeList&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~EdgeList() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::size_t* begin() const { return data(); }
    const std::size_t* end() const { return data() + size_; }
    std::size_t operator[](std::size_t i) const { return data()[i]; }
    std::size_t front() const { return data()[0]; }
    std::size_t back() const { return data()[size_ - 1]; }

    void push_back(std::size_t e) {
        if (size_ == capacity()) grow();
        data()[size_++] = e;
    }
    // Removes the first occurrence of `e`, keeping the order of the rest.
    void erase_value(std::size_t e) {
        std::size_t* d = data();
        std::size_t* pos = std::find(d, d + size_, e);
        if (pos == d + size_) return;
        std::copy(pos + 1, d + size_, pos);
        --size_;
    }

private:
    static constexpr std::uint32_t kInline = 2;
    bool on_heap() const { return heap_cap_ != 0; }
    std::size_t capacity() const { return on_heap() ? heap_cap_ : kInline; }
    std::size_t* data() { return on_heap() ? heap_ : inline_; }
    const std::size_t* data() const { return on_heap() ? heap_ : inline_; }
    void grow() {
        const std::size_t cap = capacity() * 2;
        if (cap > UINT32_MAX) throw std::length_error("too many parallel edges");
        auto* bigger = new std::size_t[cap];
        std::copy(data(), data() + size_, bigger);
        release();
        heap_ = bigger;
        heap_cap_ = static_cast<std::uint32_t>(cap);
    }
    void release() {
        if (on_heap()) delete[] heap_;
        heap_cap_ = 0;
    }
    void assign(const EdgeList& o) {
        for (std::size_t e : o) push_back(e);
    }
    void take(EdgeList& o) {
        size_ = o.size_;
        heap_cap_ = o.heap_cap_;
        if (o.on_heap()) {
            heap_ = o.heap_;
        } else {
            std::copy(o.inline_, o.inline_ + o.size_, inline_);
        }
        o.size_ = 0;
        o.heap_cap_ = 0;
    }

    union {
        std::size_t inline_[kInline] = {};
        std::size_t* heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t heap_cap_ = 0;  // 0 while the ids are inline
};

static_assert(sizeof(EdgeList) == 24);

}  // namespace detail

template <class Node, class EdgeData = NoData, class NodeData = NoData, class Key = int>
class Graph {
public:
    using node_type = Node;
    using key_type = Key;
    using edge_data_type = EdgeData;
    using node_data_type = NodeData;

    struct Edge {
        std::size_t u, v;  // node indices; for undirected edges u is the endpoint it was added from
        Key key;
        EdgeData data;
        bool alive = true;
    };
    // One neighbour of a node with the edges to it, oldest first.
    struct Neighbour {
        std::size_t node;
        detail::EdgeList edges;
    };
    // An edge as seen from one endpoint.
    struct EdgeRef {
        const Node& u;
        const Node& v;
        const Key& key;
        EdgeData& data;
    };
    struct EdgeId {
        Node u, v;
        Key key;
        bool operator==(const EdgeId&) const = default;
    };

    explicit Graph(bool directed = false, bool multigraph = true) : directed_(directed), multi_(multigraph) {}

    bool is_directed() const { return directed_; }
    bool is_multigraph() const { return multi_; }

    // ------------------------------------------------------------------ nodes
    std::size_t add_node(const Node& n) {
        if (std::size_t found = index_.find(n); found != npos) return found;
        std::size_t i = nodes_.size();
        nodes_.push_back(n);
        node_data_.emplace_back();
        alive_.push_back(true);
        succ_.emplace_back();
        if (directed_) pred_.emplace_back();
        index_.insert(n, i);
        ++node_count_;
        return i;
    }
    std::size_t add_node(const Node& n, NodeData data) {
        std::size_t i = add_node(n);
        node_data_[i] = std::move(data);
        return i;
    }
    bool has_node(const Node& n) const { return index_.find(n) != npos; }
    std::size_t index_of(const Node& n) const {
        std::size_t i = index_.find(n);
        if (i == npos) throw GraphError("the node is not in the graph");
        return i;
    }
    std::size_t find_index(const Node& n) const { return index_.find(n); }
    const Node& node_at(std::size_t i) const { return nodes_[i]; }
    NodeData& node_data(const Node& n) { return node_data_[index_of(n)]; }
    const NodeData& node_data(const Node& n) const { return node_data_[index_of(n)]; }
    NodeData& node_data_at(std::size_t i) { return node_data_[i]; }
    bool alive_at(std::size_t i) const { return alive_[i]; }
    std::size_t index_bound() const { return nodes_.size(); }  // all indices are below this
    // Room for this many nodes and edges in all, so that a graph built in one go is not
    // moved as it grows.
    void reserve(std::size_t nodes, std::size_t edges) {
        nodes_.reserve(nodes);
        node_data_.reserve(nodes);
        alive_.reserve(nodes);
        succ_.reserve(nodes);
        if (directed_) pred_.reserve(nodes);
        index_.reserve(nodes);
        edges_.reserve(edges);
    }
    // Room for this many neighbours of node i: a node whose degree is known beforehand gets its
    // list in one block instead of a block for each doubling.
    void reserve_neighbours(std::size_t i, std::size_t n) {
        succ_[i].reserve(n);
        if (directed_) pred_[i].reserve(n);
    }
    std::size_t number_of_nodes() const { return node_count_; }
    std::size_t size() const { return node_count_; }

    std::vector<Node> nodes() const {
        std::vector<Node> out;
        out.reserve(node_count_);
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (alive_[i]) out.push_back(nodes_[i]);
        return out;
    }
    std::vector<std::size_t> node_indices() const {
        std::vector<std::size_t> out;
        out.reserve(node_count_);
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (alive_[i]) out.push_back(i);
        return out;
    }

    void remove_node(const Node& n) {
        std::size_t i = index_of(n);
        std::vector<std::size_t> incident;
        for (auto& nb : succ_[i]) incident.insert(incident.end(), nb.edges.begin(), nb.edges.end());
        if (directed_)
            for (auto& nb : pred_[i]) incident.insert(incident.end(), nb.edges.begin(), nb.edges.end());
        std::sort(incident.begin(), incident.end());
        incident.erase(std::unique(incident.begin(), incident.end()), incident.end());
        for (std::size_t e : incident) remove_edge_id(e);
        alive_[i] = false;
        index_.erase(n);
        succ_[i].clear();
        if (directed_) pred_[i].clear();
        --node_count_;
    }

    // ------------------------------------------------------------------ edges
    // Adds an edge and returns its key. Without a key, integer-keyed multigraphs
    // take the number of edges already between the two nodes (or the next free
    // number). In a simple graph an existing edge gets the new data instead.
    Key add_edge(const Node& u, const Node& v, EdgeData data = {}, std::optional<Key> key = std::nullopt) {
        if constexpr (!std::is_integral_v<Key>) {
            if (multi_ && !key) throw GraphError("this graph needs a key for every edge");
        }
        std::size_t a = add_node(u), b = add_node(v);
        return add_edge_at(a, b, std::move(data), std::move(key));
    }

    Key add_edge_at(std::size_t a, std::size_t b, EdgeData data = {}, std::optional<Key> key = std::nullopt) {
        Neighbour* nb = find_nb(succ_[a], b);
        if (!multi_) {
            if (nb && !nb->edges.empty()) {
                edges_[nb->edges.front()].data = std::move(data);
                return edges_[nb->edges.front()].key;
            }
            key = Key{};
        } else if (!key) {
            if constexpr (std::is_integral_v<Key>) {
                Key k = static_cast<Key>(nb ? nb->edges.size() : 0);
                while (nb && find_key(*nb, k) != npos) ++k;
                key = k;
            } else {
                throw GraphError("this graph needs a key for every edge");
            }
        } else if (nb) {
            std::size_t existing = find_key(*nb, *key);
            if (existing != npos) {
                edges_[existing].data = std::move(data);
                return *key;
            }
        }
        std::size_t id = edges_.size();
        edges_.push_back(Edge{a, b, *key, std::move(data), true});
        // The neighbour entry at `a` was looked up above, and nothing has changed the list since.
        if (nb)
            nb->edges.push_back(id);
        else
            succ_[a].push_back(Neighbour{b, {id}});
        if (directed_) {
            link(pred_[b], a, id);
        } else if (a != b) {
            link(succ_[b], a, id);
        }
        ++edge_count_;
        return *key;
    }

    bool has_edge(const Node& u, const Node& v) const {
        std::size_t a = find_index(u), b = find_index(v);
        if (a == npos || b == npos) return false;
        const Neighbour* nb = find_nb(succ_[a], b);
        return nb && !nb->edges.empty();
    }
    bool has_edge(const Node& u, const Node& v, const Key& key) const { return find_edge(u, v, key) != npos; }

    // Index of the edge (u, v, key), or npos.
    std::size_t find_edge(const Node& u, const Node& v, const Key& key) const {
        std::size_t a = find_index(u), b = find_index(v);
        if (a == npos || b == npos) return npos;
        const Neighbour* nb = find_nb(succ_[a], b);
        return nb ? find_key(*nb, key) : npos;
    }
    // Keys of the edges between u and v, oldest first.
    std::vector<Key> edge_keys(const Node& u, const Node& v) const {
        std::vector<Key> out;
        std::size_t a = find_index(u), b = find_index(v);
        if (a == npos || b == npos) return out;
        if (const Neighbour* nb = find_nb(succ_[a], b))
            for (std::size_t e : nb->edges) out.push_back(edges_[e].key);
        return out;
    }
    EdgeData& edge_data(const Node& u, const Node& v, const Key& key) {
        std::size_t e = find_edge(u, v, key);
        if (e == npos) throw GraphError("the edge is not in the graph");
        return edges_[e].data;
    }
    const EdgeData& edge_data(const Node& u, const Node& v, const Key& key) const {
        return const_cast<Graph*>(this)->edge_data(u, v, key);
    }
    // The data of the oldest edge between u and v (the only one in a simple graph).
    EdgeData& edge_data(const Node& u, const Node& v) {
        std::size_t a = index_of(u), b = index_of(v);
        Neighbour* nb = find_nb(succ_[a], b);
        if (!nb || nb->edges.empty()) throw GraphError("the edge is not in the graph");
        return edges_[nb->edges.front()].data;
    }

    void remove_edge(const Node& u, const Node& v, const Key& key) {
        std::size_t e = find_edge(u, v, key);
        if (e == npos) throw GraphError("the edge is not in the graph");
        remove_edge_id(e);
    }
    // Without a key: the newest edge between the two nodes.
    void remove_edge(const Node& u, const Node& v) {
        std::size_t a = index_of(u), b = index_of(v);
        Neighbour* nb = find_nb(succ_[a], b);
        if (!nb || nb->edges.empty()) throw GraphError("the edge is not in the graph");
        remove_edge_id(nb->edges.back());
    }
    void remove_edge_id(std::size_t e) {
        Edge& ed = edges_[e];
        if (!ed.alive) return;
        ed.alive = false;
        unlink(succ_[ed.u], ed.v, e);
        if (directed_) {
            unlink(pred_[ed.v], ed.u, e);
        } else if (ed.u != ed.v) {
            unlink(succ_[ed.v], ed.u, e);
        }
        --edge_count_;
    }

    std::size_t number_of_edges() const { return edge_count_; }
    const Edge& edge_at(std::size_t e) const { return edges_[e]; }
    Edge& edge_at(std::size_t e) { return edges_[e]; }
    std::size_t edge_index_bound() const { return edges_.size(); }

    // Edge ids in enumeration order: by node, then neighbour, then key; an
    // undirected edge is listed once, from the endpoint that comes first.
    std::vector<std::size_t> edge_ids() const {
        std::vector<std::size_t> out;
        out.reserve(edge_count_);
        std::vector<char> seen(nodes_.size(), 0);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (!alive_[i]) continue;
            for (const auto& nb : succ_[i]) {
                if (!directed_ && seen[nb.node]) continue;
                out.insert(out.end(), nb.edges.begin(), nb.edges.end());
            }
            seen[i] = 1;
        }
        return out;
    }
    // (u, v, key) of every edge in enumeration order, oriented as enumerated.
    std::vector<EdgeId> edges() const {
        std::vector<EdgeId> out;
        std::vector<char> seen(nodes_.size(), 0);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (!alive_[i]) continue;
            for (const auto& nb : succ_[i]) {
                if (!directed_ && seen[nb.node]) continue;
                for (std::size_t e : nb.edges) out.push_back(EdgeId{nodes_[i], nodes_[nb.node], edges_[e].key});
            }
            seen[i] = 1;
        }
        return out;
    }
    // The edges at n (outgoing ones when directed), each seen from n.
    std::vector<EdgeId> edges_of(const Node& n) const {
        std::vector<EdgeId> out;
        std::size_t i = index_of(n);
        for (const auto& nb : succ_[i])
            for (std::size_t e : nb.edges) out.push_back(EdgeId{nodes_[i], nodes_[nb.node], edges_[e].key});
        return out;
    }

    // Neighbours (successors when directed), with their edges, in insertion order.
    const std::vector<Neighbour>& adjacency_at(std::size_t i) const { return succ_[i]; }
    const std::vector<Neighbour>& predecessors_at(std::size_t i) const { return directed_ ? pred_[i] : succ_[i]; }
    std::vector<Node> neighbors(const Node& n) const {
        std::vector<Node> out;
        for (const auto& nb : succ_[index_of(n)]) out.push_back(nodes_[nb.node]);
        return out;
    }
    std::vector<Node> predecessors(const Node& n) const {
        std::vector<Node> out;
        for (const auto& nb : predecessors_at(index_of(n))) out.push_back(nodes_[nb.node]);
        return out;
    }

    // Undirected: a self-loop counts twice. Directed: in + out.
    std::size_t degree_at(std::size_t i) const {
        std::size_t d = 0;
        for (const auto& nb : succ_[i]) d += nb.edges.size() * ((!directed_ && nb.node == i) ? 2 : 1);
        if (directed_)
            for (const auto& nb : pred_[i]) d += nb.edges.size();
        return d;
    }
    std::size_t out_degree_at(std::size_t i) const {
        if (!directed_) return degree_at(i);
        std::size_t d = 0;
        for (const auto& nb : succ_[i]) d += nb.edges.size();
        return d;
    }
    std::size_t in_degree_at(std::size_t i) const {
        if (!directed_) return degree_at(i);
        std::size_t d = 0;
        for (const auto& nb : pred_[i]) d += nb.edges.size();
        return d;
    }
    std::size_t degree(const Node& n) const { return degree_at(index_of(n)); }

    // A copy holding only the given nodes and the edges among them, in this
    // graph's order.
    template <class Range>
    Graph subgraph(const Range& keep) const {
        std::vector<char> in(nodes_.size(), 0);
        for (const auto& n : keep) {
            std::size_t i = find_index(n);
            if (i != npos) in[i] = 1;
        }
        Graph out(directed_, multi_);
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (alive_[i] && in[i]) out.add_node(nodes_[i], node_data_[i]);
        for (std::size_t e : edge_ids()) {
            const Edge& ed = edges_[e];
            if (in[ed.u] && in[ed.v]) out.add_edge(nodes_[ed.u], nodes_[ed.v], ed.data, ed.key);
        }
        return out;
    }

    // Adds every node and edge of `other`; data of `other` wins where both have it.
    void compose_from(const Graph& other) {
        for (std::size_t i : other.node_indices()) add_node(other.nodes_[i], other.node_data_[i]);
        for (std::size_t e : other.edge_ids()) {
            const Edge& ed = other.edges_[e];
            add_edge(other.nodes_[ed.u], other.nodes_[ed.v], ed.data, ed.key);
        }
    }

private:
    static Neighbour* find_nb(std::vector<Neighbour>& list, std::size_t node) {
        for (auto& nb : list)
            if (nb.node == node) return &nb;
        return nullptr;
    }
    static const Neighbour* find_nb(const std::vector<Neighbour>& list, std::size_t node) {
        for (const auto& nb : list)
            if (nb.node == node) return &nb;
        return nullptr;
    }
    std::size_t find_key(const Neighbour& nb, const Key& key) const {
        for (std::size_t e : nb.edges)
            if (edges_[e].key == key) return e;
        return npos;
    }
    static void link(std::vector<Neighbour>& list, std::size_t node, std::size_t e) {
        if (Neighbour* nb = find_nb(list, node)) {
            nb->edges.push_back(e);
        } else {
            list.push_back(Neighbour{node, {e}});
        }
    }
    static void unlink(std::vector<Neighbour>& list, std::size_t node, std::size_t e) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->node != node) continue;
            it->edges.erase_value(e);
            if (it->edges.empty()) list.erase(it);
            return;
        }
    }

    bool directed_;
    bool multi_;
    std::vector<Node> nodes_;
    std::vector<NodeData> node_data_;
    std::vector<char> alive_;
    std::vector<std::vector<Neighbour>> succ_;
    std::vector<std::vector<Neighbour>> pred_;  // only when directed: undirected edges sit in succ_ both ways
    detail::NodeIndex<Node> index_;
    std::vector<Edge> edges_;
    std::size_t node_count_ = 0;
    std::size_t edge_count_ = 0;
};

}  // namespace korvanell::graph
