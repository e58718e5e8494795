// Headers that nearly every program file reads, compiled once per library (JSON alone costs
// more than most of our files). Only third-party and standard headers belong here.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>
