#pragma once

// Exact weighted matching on general graphs (primal-dual blossom method, O(n³)).

#include <cstdint>
#include <vector>

namespace korvanell::graph {

// Maximum-weight matching. `weight[i][j]` (symmetric, n × n) is the weight of the
// edge i–j; 0 or less means no edge. Returns mate[i] (or -1 when unmatched).
std::vector<int> max_weight_matching(const std::vector<std::vector<std::int64_t>>& weight);

// Minimum-cost perfect matching of a complete graph of an even number of nodes
// with non-negative costs (symmetric matrix). Returns mate[i].
std::vector<int> min_weight_perfect_matching(const std::vector<std::vector<std::int64_t>>& cost);

}  // namespace korvanell::graph
