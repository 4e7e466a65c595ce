// vqVersion: the major and minor number pair that heads every versioned data file.
#pragma once

// A number pair ordered by major first, with minor breaking ties. Only == and < compare the
// members themselves and the other four operators derive from them, so a change to the order
// belongs in those two.
class vqVersion {
public:
    vqVersion() = default;  // -32000.-32000: no version
    vqVersion(int major, int minor) : major_(major), minor_(minor) {}

    int major() const { return major_; }
    int minor() const { return minor_; }
    void major(int value) { major_ = value; }
    void minor(int value) { minor_ = value; }

    unsigned char operator==(const vqVersion& o) const { return major_ == o.major_ && minor_ == o.minor_; }
    unsigned char operator!=(const vqVersion& o) const { return !(*this == o); }
    unsigned char operator<(const vqVersion& o) const
    {
        // Minors compare as integers, so 2.9 comes before 2.10 and both before 3.0.
        return major_ < o.major_ || (major_ == o.major_ && minor_ < o.minor_);
    }
    unsigned char operator>(const vqVersion& o) const { return o < *this; }
    unsigned char operator<=(const vqVersion& o) const { return !(o < *this); }
    unsigned char operator>=(const vqVersion& o) const { return !(*this < o); }

private:
    int major_ = -32000;
    int minor_ = -32000;
};
