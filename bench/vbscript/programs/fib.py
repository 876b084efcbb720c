import time
def fib(n):
    if n < 2:
        return n
    else:
        return fib(n - 1) + fib(n - 2)
t = time.process_time()
r = fib(27)
print(time.process_time() - t, r)
