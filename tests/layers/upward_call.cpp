// A library that calls upward with no include at all: the function of the
// toolkit is declared here by hand. The include check cannot see this; the
// link probe of a library built from this file must, when that library does
// not link the toolkit (tests/CMakeLists.txt builds it both ways).
namespace quill {

int reverse_attribute(int attr);

int upward_call_probe(int attr) { return reverse_attribute(attr); }

}  // namespace quill
