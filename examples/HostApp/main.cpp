// Example host app: grows with the SDK until it runs a whole card sale.
#include <iostream>

int main() {
    std::cout << "Trovix example host app\n";
    return 0;
}
