#include "scripthost/vbscript/reference_cycles.h"

#include "scripthost/vbscript/interp.h"
#include "scripthost/vbscript/run_limits.h"

#include <unordered_map>

namespace wdl::vbs {

using namespace automation;

ValueHolder::~ValueHolder() {
    if (registry_) registry_->remove(*this);
}

void CycleRegistry::add(ValueHolder& holder, const DispatchPtr& self) {
    std::lock_guard lock(mutex_);
    holder.registry_ = shared_from_this();
    holder.self_ = self;
    holder.next_ = head_;
    if (head_) head_->prev_ = &holder;
    head_ = &holder;
}

void CycleRegistry::remove(ValueHolder& holder) {
    std::lock_guard lock(mutex_);
    if (holder.prev_)
        holder.prev_->next_ = holder.next_;
    else
        head_ = holder.next_;
    if (holder.next_) holder.next_->prev_ = holder.prev_;
    holder.prev_ = holder.next_ = nullptr;
}

namespace {

// The references among the registered objects and the arrays they hold:
// a node's outside count is its reference count less the references from
// other nodes. A node with an outside reference is held from outside, and
// so is everything it reaches; the rest only hold each other.
struct Graph {
    struct Node {
        long outside = 0;
        ValueHolder* holder = nullptr; // or an array:
        const SafeArray* array = nullptr;
        std::vector<size_t> edges;
        bool reached = false;
    };
    std::vector<Node> nodes;
    std::unordered_map<const void*, size_t> index; // IDispatch* or SafeArray*
    size_t from = 0;                               // the node being scanned

    void edgeTo(size_t to) {
        --nodes[to].outside;
        nodes[from].edges.push_back(to);
    }

    static void visit(const Value& v, void* context) {
        auto& g = *static_cast<Graph*>(context);
        if (v.isObject()) {
            auto it = g.index.find(v.dispatch().get());
            if (it != g.index.end()) g.edgeTo(it->second);
        } else if (v.isArray() && v.array()) {
            const ArrayPtr& a = v.array();
            auto [it, added] = g.index.emplace(a.get(), g.nodes.size());
            if (added) {
                Node n;
                n.outside = a.use_count();
                n.array = a.get();
                g.nodes.push_back(std::move(n));
            }
            g.edgeTo(it->second);
        }
    }

    // Every node's edges, arrays being added as they are found.
    void scan() {
        for (from = 0; from < nodes.size(); ++from) {
            if (nodes[from].holder) {
                nodes[from].holder->ForEachValue(visit, this);
            } else {
                for (const Value& v : nodes[from].array->data)
                    visit(v, this);
            }
        }
    }

    void markHeldFromOutside() {
        std::vector<size_t> todo;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].outside > 0) {
                nodes[i].reached = true;
                todo.push_back(i);
            }
        while (!todo.empty()) {
            size_t i = todo.back();
            todo.pop_back();
            for (size_t to : nodes[i].edges)
                if (!nodes[to].reached) {
                    nodes[to].reached = true;
                    todo.push_back(to);
                }
        }
    }
};

} // namespace

void CycleRegistry::breakCycles() {
    // Held here while the graph is looked at, so that none goes meanwhile.
    std::vector<DispatchPtr> held;
    Graph g;
    {
        std::lock_guard lock(mutex_);
        for (ValueHolder* h = head_; h; h = h->next_) {
            DispatchPtr p = h->self_.lock();
            if (!p) continue; // going away on another thread
            Graph::Node n;
            n.outside = p.use_count() - 1;
            n.holder = h;
            g.index.emplace(p.get(), g.nodes.size());
            g.nodes.push_back(std::move(n));
            held.push_back(std::move(p));
        }
    }
    g.scan();
    g.markHeldFromOutside();
    std::vector<Value> released;
    for (const Graph::Node& n : g.nodes)
        if (n.holder && !n.reached) n.holder->TakeValues(released);
    // Values are released without recursion however deep what they hold.
    released.clear();
    held.clear();
}

void RegisterWithRun(ValueHolder& holder, const DispatchPtr& self) {
    if (Interp* in = RunningInterp()) in->holders->add(holder, self);
}

} // namespace wdl::vbs
