// A bare program that exits at once with status 0.
int main(){}
