/*
 * Builds elementary scale, shift and turn matrices and folds them into the one matrix held in m_.
 * Post-operations multiply the new matrix on the right and pre-operations on the left, so the
 * order of calls changes the result. Operations about a point are made of three steps: shift to
 * the origin, act, shift back.
 */
#include "tormelay/emb_matrix.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace tormelay {

EmbMatrix::Array EmbMatrix::get_scale(double sx, double sy) { return {sx, 0, 0, 0, sy, 0, 0, 0, 1}; }

EmbMatrix::Array EmbMatrix::get_translate(double tx, double ty) { return {1, 0, 0, 0, 1, 0, tx, ty, 1}; }

// For 90 degrees c is about 0 and s is 1, so the point (1, 0) maps to (0, 1).
EmbMatrix::Array EmbMatrix::get_rotate(double degrees) {
    const double phi = degrees * 2.0 * std::numbers::pi / 360.0;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

EmbMatrix::Array EmbMatrix::matrix_multiply(const Array& a, const Array& b) {
    Array r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row i, column j sits at i * 3 + j. With row vectors the product applies a first and
            // b second.
            r[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] + a[i * 3 + 2] * b[2 * 3 + j];
        }
    }
    return r;
}

void EmbMatrix::post_translate(double tx, double ty) { m_ = matrix_multiply(m_, get_translate(tx, ty)); }

void EmbMatrix::post_scale(double sx, std::optional<double> sy_, double x, double y) {
    const double sy = sy_.value_or(sx);
    if (x == 0 && y == 0) {
        m_ = matrix_multiply(m_, get_scale(sx, sy));
        return;
    }
    // Scaling by 2 about (10, 0) takes x = 15 to 5, then 10, then 20. The inner call passes no
    // point, so it ends in the branch above.
    post_translate(-x, -y);
    post_scale(sx, sy);
    post_translate(x, y);
}

void EmbMatrix::post_rotate(double degrees, double x, double y) {
    if (x == 0 && y == 0) {
        m_ = matrix_multiply(m_, get_rotate(degrees));
        return;
    }
    post_translate(-x, -y);
    post_rotate(degrees);
    post_translate(x, y);
}

void EmbMatrix::post_cat(const std::vector<Array>& matrices) {
    for (const auto& t : matrices) m_ = matrix_multiply(m_, t);
}

void EmbMatrix::pre_translate(double tx, double ty) { m_ = matrix_multiply(get_translate(tx, ty), m_); }
void EmbMatrix::pre_scale(double sx, std::optional<double> sy) {
    m_ = matrix_multiply(get_scale(sx, sy.value_or(sx)), m_);
}
void EmbMatrix::pre_rotate(double degrees) { m_ = matrix_multiply(get_rotate(degrees), m_); }

// Each matrix goes in front of those before it, so the last one listed acts first.
void EmbMatrix::pre_cat(const std::vector<Array>& matrices) {
    for (const auto& t : matrices) m_ = matrix_multiply(t, m_);
}

void EmbMatrix::inverse() {
    const Array& m = m_;
    const double det =
        m[0] * (m[4] * m[8] - m[7] * m[5]) + m[1] * (m[5] * m[6] - m[3] * m[8]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (det == 0) throw std::domain_error("matrix is not invertible");
    // m refers to m_, so the adjugate over the determinant is completed in r before m_ is
    // overwritten.
    Array r{(m[4] * m[8] - m[7] * m[5]) / det, (m[7] * m[2] - m[1] * m[8]) / det, (m[1] * m[5] - m[4] * m[2]) / det,
            (m[6] * m[5] - m[3] * m[8]) / det, (m[0] * m[8] - m[6] * m[2]) / det, (m[3] * m[2] - m[0] * m[5]) / det,
            (m[3] * m[7] - m[6] * m[4]) / det, (m[6] * m[1] - m[0] * m[7]) / det, (m[0] * m[4] - m[3] * m[1]) / det};
    m_ = r;
}

std::vector<double> EmbMatrix::point_in_matrix_space(const std::vector<double>& v) const {
    // at() throws std::out_of_range when v has fewer than two elements.
    const auto p = point_in_matrix_space(v.at(0), v.at(1));
    std::vector<double> out{p.first, p.second};
    if (v.size() > 2) out.push_back(v[2]);
    return out;
}

std::string EmbMatrix::str() const {
    char buf[512];
    std::snprintf(buf, sizeof buf, "[%3f, %3f, %3f\n %3f, %3f, %3f\n %3f, %3f, %3f]", m_[0], m_[1], m_[2], m_[3], m_[4],
                  m_[5], m_[6], m_[7], m_[8]);
    return buf;
}

}  // namespace tormelay
