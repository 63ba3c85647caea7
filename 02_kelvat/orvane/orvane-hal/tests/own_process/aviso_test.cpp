// The warning writer after standard error's reader has gone: the flag is set for good, so
// this runs in a program of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "orvane_hal/aviso.hpp"

using namespace orvane_hal;

TEST(Aviso, WholeLinesUnderOneLock) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> hilos;
    for (int h = 0; h < 4; ++h)
        hilos.emplace_back([h] {
            for (int i = 0; i < 50; ++i) aviso::escribir(std::string(40, char('a' + h)));
        });
    for (auto& t : hilos) t.join();
    std::string salida = testing::internal::GetCapturedStderr();
    size_t lineas = 0, inicio = 0;
    for (size_t fin; (fin = salida.find('\n', inicio)) != std::string::npos; inicio = fin + 1) {
        std::string linea = salida.substr(inicio, fin - inicio);
        ASSERT_EQ(linea.size(), 40u);
        ASSERT_EQ(linea, std::string(40, linea[0]));
        ++lineas;
    }
    EXPECT_EQ(lineas, 200u);
    EXPECT_FALSE(aviso::enmudecido());
}

TEST(Aviso, BrokenPipeSilencesTheWriterForGood) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int guardado = dup(2);
    ASSERT_GE(guardado, 0);
    ASSERT_GE(dup2(fds[1], 2), 0);
    close(fds[1]);
    aviso::escribir("primera");  // still read: goes through
    char buf[64] = {};
    ASSERT_EQ(read(fds[0], buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 8), "primera\n");
    EXPECT_FALSE(aviso::enmudecido());
    close(fds[0]);               // the reader goes away
    aviso::escribir("segunda");  // broken pipe, and the process lives on
    EXPECT_TRUE(aviso::enmudecido());
    EXPECT_TRUE(aviso::ENMUDECIDO.load());
    dup2(guardado, 2);
    close(guardado);
    testing::internal::CaptureStderr();
    aviso::escribir("tercera");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
