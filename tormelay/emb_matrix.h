#pragma once
// 3x3 affine matrix for row vectors: x' = x*m0 + y*m3 + m6, y' = x*m1 + y*m4 + m7.
// Post-operations act after what the matrix already does, pre-operations before it.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tormelay {

class EmbMatrix {
public:
    using Array = std::array<double, 9>;

    EmbMatrix() : m_(get_identity()) {}
    explicit EmbMatrix(const Array& m) : m_(m) {}

    const Array& get_matrix() const { return m_; }
    void reset() { m_ = get_identity(); }

    static Array get_identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
    static Array get_scale(double sx, double sy);
    static Array get_scale(double s) { return get_scale(s, s); }
    static Array get_translate(double tx, double ty);
    static Array get_rotate(double degrees);
    static Array matrix_multiply(const Array& a, const Array& b);

    void post_translate(double tx, double ty);
    // Scale about (x, y); about the origin when both are 0.
    void post_scale(double sx = 1, std::optional<double> sy = std::nullopt, double x = 0, double y = 0);
    void post_rotate(double degrees, double x = 0, double y = 0);
    void post_cat(const std::vector<Array>& matrices);
    void pre_translate(double tx, double ty);
    void pre_scale(double sx = 1, std::optional<double> sy = std::nullopt);  // sy defaults to sx
    void pre_rotate(double degrees);
    void pre_cat(const std::vector<Array>& matrices);

    // Throws std::domain_error for a singular matrix and leaves it unchanged.
    void inverse();

    std::pair<double, double> point_in_matrix_space(double x, double y) const {
        return {x * m_[0] + y * m_[3] + m_[6], x * m_[1] + y * m_[4] + m_[7]};
    }
    // Maps the first two elements; a third (a record's command word) is kept.
    std::vector<double> point_in_matrix_space(const std::vector<double>& v) const;
    template <class Record>
    void apply(Record& r) const {
        const auto p = point_in_matrix_space(r.x, r.y);
        r.x = p.first;
        r.y = p.second;
    }

    EmbMatrix operator*(const EmbMatrix& other) const { return EmbMatrix(matrix_multiply(m_, other.m_)); }
    EmbMatrix& operator*=(const EmbMatrix& other) {
        m_ = matrix_multiply(m_, other.m_);
        return *this;
    }
    bool operator==(const EmbMatrix& other) const { return m_ == other.m_; }
    bool operator!=(const EmbMatrix& other) const { return !(*this == other); }

    // "[%3f, %3f, %3f\n %3f, %3f, %3f\n %3f, %3f, %3f]"
    std::string str() const;

private:
    Array m_;
};

}  // namespace tormelay
